// Commands that remove atoms from the system.
#include "engine.h"

#include <algorithm>

namespace vk {

void Engine::cmdDeleteAtoms(const std::vector<std::string> &a)
{
    if (a.size() < 3) VK_FAIL("Illegal delete_atoms command: expected a style and its argument");
    if (!boxExist) VK_FAILN(ERR_NO_BOX, "Delete_atoms command before simulation box is defined");
    const size_t n = natoms();
    std::vector<char> gone(n, 0);
    if (a[1] == "group") {
        int bit = groupBit(a[2]);
        for (size_t i = 0; i < n; ++i) gone[i] = (mask[i] & bit) != 0;
    } else if (a[1] == "region") {
        auto it = regions.find(a[2]);
        if (it == regions.end()) VK_FAIL("Could not find delete_atoms region ID " + a[2]);
        for (size_t i = 0; i < n; ++i) gone[i] = it->second.inside(&x[3 * i]);
    } else {
        VK_FAIL("Illegal delete_atoms style " + a[1]);
    }
    bool compress = true;
    for (size_t i = 3; i < a.size(); i += 2) {
        if (i + 1 >= a.size()) VK_FAIL("Illegal delete_atoms command: missing value of " + a[i]);
        if (a[i] == "compress") compress = yesno(a[i + 1], "delete_atoms");
        else if (a[i] == "bond" || a[i] == "mol") yesno(a[i + 1], "delete_atoms");
        else VK_FAIL("Illegal delete_atoms keyword " + a[i]);
    }
    // new index of every kept atom; bonds to a deleted atom go with it
    std::vector<long> index(n, -1);
    size_t kept = 0;
    for (size_t i = 0; i < n; ++i)
        if (!gone[i]) index[i] = (long)kept++;
    auto squeeze = [&](auto &vec, size_t per) {
        size_t k = 0;
        for (size_t i = 0; i < n; ++i)
            if (!gone[i]) {
                for (size_t c = 0; c < per; ++c) vec[per * k + c] = vec[per * i + c];
                ++k;
            }
        vec.resize(per * k);
    };
    std::vector<Bond> keptBonds;
    for (const Bond &b : bonds)
        if (!gone[b.a] && !gone[b.b]) keptBonds.push_back({b.type, (int)index[b.a], (int)index[b.b]});
    std::lock_guard<std::mutex> lk(pubMutex);
    squeeze(x, 3);
    squeeze(v, 3);
    squeeze(f, 3);
    squeeze(type, 1);
    squeeze(mask, 1);
    squeeze(tag, 1);
    squeeze(molecule, 1);
    squeeze(image, 3);
    squeeze(q, 1);
    if (eatom.size() == n) squeeze(eatom, 1);
    for (auto &c : computes)
        if (c->origin.size() == 3 * n) squeeze(c->origin, 3);
    bonds = std::move(keptBonds);
    special.assign(kept, {});
    for (const Bond &b : bonds) {
        special[b.a].push_back(b.b);
        special[b.b].push_back(b.a);
    }
    if (compress)
        for (size_t i = 0; i < kept; ++i) tag[i] = (int)i + 1;
    lastBuild = -1; // the neighbour list refers to the old indices
    char buf[96];
    snprintf(buf, sizeof buf, "Deleted %zu atoms, new total = %zu\n", n - kept, kept);
    out(buf);
}

} // namespace vk
