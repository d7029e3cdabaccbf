// The tutorial manifest and the checksum list: every entry kept for download stays
// inside the tutorial folder, the first input is a file of the folder itself, and a
// checksum found is one lower-case word.
#include "fuzzsupport.h"
#include "tutorials/tutorialsetup.h"
#include "tutorials/urldownloader.h"

#include <QDir>
#include <QString>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    for (bool solution : {false, true}) {
        const TutorialManifest m = parseTutorialManifest(text, 3, solution);
        for (const TutorialFile &f : m.files) {
            FUZZ_ASSERT(f.tutorial == 3);
            FUZZ_ASSERT(isSafeTutorialPath(f.file));
            const QString clean = QDir::cleanPath("/folder/" + f.file);
            FUZZ_ASSERT(clean.startsWith("/folder/"));
            FUZZ_ASSERT(!f.file.contains('\\'));
            FUZZ_ASSERT(solution || !f.file.contains('/'));
        }
        FUZZ_ASSERT(m.firstInput.isEmpty() || (!m.firstInput.contains('/') && isSafeTutorialPath(m.firstInput)));
        for (const QString &r : m.refused)
            FUZZ_ASSERT(!isSafeTutorialPath(r));
    }
    const QString hash = checksumFromList(text, QStringLiteral("in.x"));
    FUZZ_ASSERT(hash == hash.toLower());
    FUZZ_ASSERT(!hash.contains(' ') && !hash.contains('\t'));
    return 0;
}
