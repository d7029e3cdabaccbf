/*
 * Builds the per-render record from the viewer's settings and the engine's facts.
 * gatherDumpImageParams starts from a copy of the view. When the units are real or metal and
 * masses exist, it maps each type's mass to an element and a van der Waals radius. Otherwise, with
 * no per-atom radius, it derives per-type diameters from the pair coefficients that
 * pairDiameterSource picks. typedAtomSizeApplies then decides whether the toolbar size overrides
 * every type's diameter. Last, the engine's flags are copied and the bond colour is chosen, using
 * the per-bond compute only for molecular systems without autobond.
 */
#include "snapshot/renderparams.h"

#include "snapshot/periodictable.h"

#include <QLocale>

#include <algorithm>

namespace {

// Shortest text that reads back to the same double, in 'g' form, so 0.5 gives "0.5" and not padded
// digits.
QString gs(double x)
{
    return QString::number(x, 'g', QLocale::FloatingPointShortest);
}

// One "adiam TYPE DIAMETER " group with a trailing space so groups can be joined; type 2 with
// diameter 1.5 gives "adiam 2 1.5 ".
QString adiamGroup(int type, double diameter)
{
    return QStringLiteral("adiam %1 %2 ").arg(QString::number(type), gs(diameter));
}

// Per-type diameters from the pair coefficients; nullopt when the pair style has
// none or the engine lacks the coefficients it needs.
std::optional<std::vector<double>> pairDiameters(const RenderEngineFacts &f)
{
    // Arrays are indexed 1..atomTypes, so n is one past the last type and entry 0 stays 0.
    const size_t n = size_t(f.atomTypes) + 1;
    // Reads an entry past the end of a short array as 0 rather than indexing out of range.
    auto at = [](const std::vector<double> &v, size_t i) { return i < v.size() ? v[i] : 0.0; };
    switch (pairDiameterSource(f.pairStyle)) {
    // Sigma and R0 hand back the engine's array as it is, which is nullopt when the style lacks
    // that coefficient.
    case PairDiameter::Sigma:
        return f.pairSigma;
    case PairDiameter::R0:
        return f.pairR0;
    case PairDiameter::Colloid: {
        if (!f.pairD1 || !f.pairSigma) return std::nullopt;
        std::vector<double> d(n, 0.0);
        // Colloid diameter is half of d1 plus sigma; d1 = 4 and sigma = 1 give 4 * 0.5 + 1 = 3.
        for (size_t i = 1; i < n; ++i) d[i] = at(*f.pairD1, i) * 0.5 + at(*f.pairSigma, i);
        return d;
    }
    case PairDiameter::None:
        break;
    }
    return std::nullopt;
}

} // namespace

PairDiameter pairDiameterSource(const QString &style)
{
    // Matched by prefix, so any variant such as "lj/cut" selects sigma.
    if (style.startsWith(QLatin1String("lj/")) || style.startsWith(QLatin1String("born/")) ||
        style.startsWith(QLatin1String("mie/")))
        return PairDiameter::Sigma;
    if (style.startsWith(QLatin1String("morse")) || style.startsWith(QLatin1String("nm/")))
        return PairDiameter::R0;
    if (style.startsWith(QLatin1String("colloid"))) return PairDiameter::Colloid;
    return PairDiameter::None;
}

bool typedAtomSizeApplies(const DumpImageParams &p)
{
    // Hidden atoms take no size at all.
    if (!p.showAtoms) return false;
    // Without custom colouring the field applies only when nothing in the system sizes atoms: no
    // known elements, no per-atom radius and no pair diameters.
    if (!p.customColoring) return !p.elementsKnown && !p.hasRadius && !p.hasPairDiameters;
    static const QStringList engineSizes = {QStringLiteral("element"), QStringLiteral("diameter"),
                                            QStringLiteral("sigma")};
    // With custom colouring the chosen size applies unless the engine derives it or it names a
    // per-atom variable.
    return !engineSizes.contains(p.atomDiameter) && !p.atomDiameter.startsWith(QLatin1String("v_"));
}

DumpImageParams gatherDumpImageParams(const DumpImageParams &view, const RenderEngineFacts &f)
{
    // Every viewer setting not overwritten below passes through unchanged.
    DumpImageParams p = view;
    p.atomTypes = f.atomTypes;
    p.bondTypes = f.bondTypes;

    // Elements are guessed only where masses are atomic weights.
    QString element = QStringLiteral("element ");
    QString adiam;
    bool elementsKnown = false;
    // Masses are read as atomic weights only in real and metal units; an empty mass array turns
    // guessing off.
    const bool guess = !f.masses.empty() &&
                       (f.units == QLatin1String("real") || f.units == QLatin1String("metal"));
    if (!guess) {
        if (!view.customColoring) p.atomColor = QStringLiteral("type");
    } else {
        elementsKnown = true;
        if (!view.customColoring) p.atomColor = QStringLiteral("element");
        for (int i = 1; i <= f.atomTypes; ++i) {
            const double m = size_t(i) < f.masses.size() ? f.masses[i] : 0.0;
            // A mass that matches no element gives z = 0 and clears elementsKnown, yet the element
            // and diameter lists are still built for every type.
            const int z = elementFromMass(m);
            if (z == 0) elementsKnown = false;
            element += QLatin1String(pte_label[z]) + blank;
            // The radius is scaled by atomScale; a radius of 1.7 with scale 0.5 gives 0.85.
            adiam += adiamGroup(i, view.atomScale * pte_vdw_radius[z]);
        }
    }

    const bool hasRadius = f.radiusFlag != 0;
    bool hasPairDiameters = false;
    // Pair diameters are a fallback, used only when neither per-atom radii nor known elements size
    // the atoms.
    if (!hasRadius && !elementsKnown && !f.pairStyle.isEmpty()) {
        if (const auto d = pairDiameters(f)) {
            hasPairDiameters = true;
            for (int i = 1; i <= f.atomTypes; ++i) {
                const double di = size_t(i) < d->size() ? (*d)[i] : 0.0;
                // Types whose diameter is zero or missing get no group in adiamText.
                if (di > 0.0) adiam += adiamGroup(i, di * view.atomScale);
            }
        }
    }

    p.elementsKnown = elementsKnown;
    p.hasRadius = hasRadius;
    p.hasPairDiameters = hasPairDiameters;
    // Decided only after the three findings are stored, because typedAtomSizeApplies reads them
    // from p.
    p.typedAtomSize = typedAtomSizeApplies(p);
    if (p.typedAtomSize) {
        // The toolbar size replaces any element or pair diameters for every type.
        adiam.clear();
        for (int i = 1; i <= f.atomTypes; ++i) adiam += adiamGroup(i, view.atomScale * view.atomSize);
    } else if (!view.showAtoms
               || (view.customColoring && view.atomDiameter.startsWith(QLatin1String("v_")))) {
        // No diameters are sent when atoms are hidden or sized by a per-atom variable.
        adiam.clear();
    }
    p.elementText = element;
    p.adiamText = adiam;
    // A style named "none" counts as no pair style.
    p.hasPairStyle = !f.pairStyle.isEmpty() && f.pairStyle != QLatin1String("none");
    p.bodyFlag = f.bodyFlag;
    p.lineFlag = f.lineFlag;
    p.triFlag = f.triFlag;
    p.ellipsoidFlag = f.ellipsoidFlag;
    p.bondFlag = f.bondFlag;
    p.dimension = f.dimension;

    // Colouring bonds by a per-bond quantity needs the bond list of a molecular
    // system; dynamic bonds have none.
    const bool bondProperty = bondLocalAttrs.contains(view.bondColor);
    // A per-bond quantity switches the colour to the temporary compute only for fixed bonds of a
    // molecular system; otherwise such a choice falls back to "atom", and any other choice passes
    // through.
    p.bondByValue = bondProperty && !view.autobond && f.moleculeFlag == 1;
    if (p.bondByValue)
        p.bondColor = QLatin1String("c_") + bondComputeId;
    else
        p.bondColor = bondProperty ? QStringLiteral("atom") : view.bondColor;
    return p;
}
