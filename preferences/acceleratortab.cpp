/*
 * Builds the Accelerators preferences tab and the helpers behind it. acceleratorAvailability asks
 * the engine wrapper which packages the library was built with, and the constructor enables only
 * those buttons, bounds the thread field and selects the stored accelerator and precision. The
 * starting click, and every later release of an accelerator or precision button, runs updateAccel.
 * updateAccel maps the checked button's object name through buttonToChoice and enables the
 * matching option group and the thread field. Widgets are found again by object name, so those
 * names tie the constructor to updateAccel.
 */
#include "preferences/acceleratortab.h"

#include "core/constants.h"
#include "core/settingdecls.h"
#include "core/settings.h"
#include "engine/enginesetup.h"
#include "engine/varnokwrapper.h"
#include "preferences/settingcontrols.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSettings>
#include <QVBoxLayout>

#include <climits>

const QHash<QString, int> &buttonToChoice()
{
    // The ints follow the order of accelButtons, which the constructor indexes by the stored
    // value, and updateAccel tests 3 for intel and 5 for gpu; reordering either side changes what
    // a stored setting selects.
    static const QHash<QString, int> map{{"none", 0},  {"opt", 1},    {"openmp", 2},
                                         {"intel", 3}, {"kokkos", 4}, {"gpu", 5}};
    return map;
}

const QHash<QString, int> &buttonToPrecision()
{
    // Indexes precButtons in the same way: 0 double, 1 mixed, 2 single.
    static const QHash<QString, int> map{{"inteldouble", 0}, {"intelmixed", 1}, {"intelsingle", 2}};
    return map;
}

AcceleratorAvailability acceleratorAvailability(const VarnokWrapper *wrapper)
{
    AcceleratorAvailability a;
    // With no wrapper every field stays false, so only None can be chosen and the thread field is
    // disabled.
    if (!wrapper) return a;
    a.opt = wrapper->configHasPackage("OPT");
    a.openmp = wrapper->configHasPackage("OPENMP");
    a.intel = wrapper->configHasPackage("INTEL");
    if (wrapper->configHasPackage("KOKKOS")) {
        // Kokkos is offered only with a host interface and none of cuda, hip or sycl; a build
        // listing both openmp and cuda gets no Kokkos button.
        const bool host = wrapper->configAccelerator("KOKKOS", "api", "openmp")
                          || wrapper->configAccelerator("KOKKOS", "api", "serial");
        bool device = false;
        for (const char *api : {"cuda", "hip", "sycl"})
            device = device || wrapper->configAccelerator("KOKKOS", "api", api);
        a.kokkos = host && !device;
    }
    // GPU needs both the package and a device found at run time.
    a.gpu = wrapper->configHasPackage("GPU") && wrapper->hasGpuDevice();
    a.ompSupport = wrapper->configHasOmpSupport();
    return a;
}

int acceleratorThreadLimit(int hardwareThreads, const QByteArray &ompNumThreads)
{
    // For example, 8 hardware threads give 4, 1 gives 1 through qMax, 33 gives 16 and 64 is capped
    // at 16.
    int limit = hardwareThreads >= 34 ? 16 : qMax(1, hardwareThreads / 2);
    bool ok = false;
    const qlonglong requested = ompNumThreads.trimmed().toLongLong(&ok, 10);
    // The request only raises the limit: "24" against 16 gives 24, " 8 " stays at 16, and an empty
    // or non-integer value or one above INT_MAX leaves it unchanged.
    if (ok && requested <= INT_MAX && requested > limit) limit = int(requested);
    return limit;
}

namespace {

QRadioButton *radio(const QString &text, const QString &name, QWidget *parent)
{
    auto *button = new QRadioButton(text, parent);
    button->setObjectName(name);
    return button;
}

} // namespace

AcceleratorTab::AcceleratorTab(QSettings *settings, SettingControls &controls, VarnokWrapper *wrapper,
                               QWidget *parent)
    : QWidget(parent), settings(settings), wrapper(wrapper)
{
    const AcceleratorAvailability available = acceleratorAvailability(wrapper);
    ompSupport = available.ompSupport;

    auto *accelBox = new QGroupBox("Choose Accelerator:", this);
    auto *none = radio("&None", "none", accelBox);
    auto *opt = radio("O&pt", "opt", accelBox);
    auto *openmp = radio("&OpenMP", "openmp", accelBox);
    auto *intel = radio("&Intel", "intel", accelBox);
    auto *kokkos = radio("&Kokkos", "kokkos", accelBox);
    auto *gpu = radio("GP&U", "gpu", accelBox);
    // Index order must match buttonToChoice, since the stored choice indexes this array.
    QRadioButton *const accelButtons[] = {none, opt, openmp, intel, kokkos, gpu};
    auto *accelLayout = new QVBoxLayout(accelBox);
    for (QRadioButton *button : accelButtons) accelLayout->addWidget(button);
    accelLayout->addStretch(1);
    opt->setEnabled(available.opt);
    openmp->setEnabled(available.openmp);
    intel->setEnabled(available.intel);
    kokkos->setEnabled(available.kokkos);
    gpu->setEnabled(available.gpu);

    auto *heading = new QLabel("Settings for accelerator packages:\n", this);
    auto *threadLabel = new QLabel(this);
    auto *threads = new QLineEdit(this);
    // updateAccel finds the field by this name, as it does the precision group.
    threads->setObjectName(Keys::NTHREADS);
    if (ompSupport) {
        // The user's OMP_NUM_THREADS, not the count the program set for the engine.
        const int limit = acceleratorThreadLimit(idealThreads(), userOmpThreads().value);
        threadLabel->setText(QString("Number of threads (max %1):").arg(limit));
        threads->setValidator(new QIntValidator(1, limit, threads));
    } else {
        threadLabel->setText("Number of threads (OpenMP not available):");
        // No validator here: the field is disabled and fixed at 1.
        threads->setText("1");
        threads->setEnabled(false);
    }

    auto *precision = new QGroupBox("Intel Precision:", this);
    precision->setObjectName(Keys::INTELPREC);
    auto *precDouble = radio("&Double", "inteldouble", precision);
    auto *precMixed = radio("&Mixed", "intelmixed", precision);
    auto *precSingle = radio("&Single", "intelsingle", precision);
    QRadioButton *const precButtons[] = {precDouble, precMixed, precSingle};
    auto *precLayout = new QVBoxLayout(precision);
    for (QRadioButton *button : precButtons) precLayout->addWidget(button);

    auto *gpuBox = new QGroupBox("GPU Settings:", this);
    gpuBox->setObjectName("gpuchoice");
    auto *gpuNeigh = controls.check(Decl::GPUNEIGH, Keys::GPUNEIGH, "Neighbor&list on GPU", gpuBox);
    auto *gpuPairOnly = controls.check(Decl::GPUPAIRONLY, Keys::GPUPAIRONLY, "Pair st&yles only", gpuBox);
    auto *gpuLayout = new QVBoxLayout(gpuBox);
    gpuLayout->addWidget(gpuNeigh);
    gpuLayout->addWidget(gpuPairOnly);

    auto *left = new QFrame(this);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->addWidget(accelBox);
    auto *right = new QFrame(this);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->addWidget(heading);
    rightLayout->addWidget(threadLabel);
    rightLayout->addWidget(threads);
    rightLayout->addWidget(precision);
    rightLayout->addWidget(gpuBox);
    rightLayout->addStretch(1);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(left);
    layout->addWidget(right);

    // Connected before the start button is clicked below, so that click already runs updateAccel;
    // precision buttons run it too, which resets the thread field.
    for (QRadioButton *button : accelButtons)
        connect(button, &QAbstractButton::released, this, &AcceleratorTab::updateAccel);
    for (QRadioButton *button : precButtons)
        connect(button, &QAbstractButton::released, this, &AcceleratorTab::updateAccel);

    // Initial selection.
    precision->setEnabled(false);
    gpuBox->setEnabled(false);
    // Read without the range: a stored precision no button stands for selects none and
    // is kept.
    const int prec = settingInt(*settings, Keys::INTELPREC, Decl::INTELPREC.def);
    // A stored 7, for example, checks no precision button and stays as stored.
    if (prec >= 0 && prec <= 2) precButtons[prec]->setChecked(true);
    const int choice = readSetting(*settings, Decl::ACCELERATOR);
    QRadioButton *start = none;
    // A choice outside 1 to 5, or one whose package was not built, starts at None.
    if (choice >= 1 && choice <= 5 && accelButtons[choice]->isEnabled()) start = accelButtons[choice];
    // click() emits released, so the thread field is set from the stored count just as for a
    // user's choice.
    start->click();
    if (start == intel) precision->setEnabled(true);
    if (start == gpu) gpuBox->setEnabled(true);
}

void AcceleratorTab::updateAccel()
{
    int choice = 0;
    // Precision buttons are scanned too but are skipped because their names are not in
    // buttonToChoice; with nothing checked the choice stays 0.
    for (const QRadioButton *button : findChildren<QRadioButton *>()) {
        const auto it = buttonToChoice().constFind(button->objectName());
        if (button->isChecked() && it != buttonToChoice().constEnd()) choice = it.value();
    }
    if (auto *precision = findChild<QGroupBox *>(Keys::INTELPREC)) precision->setEnabled(choice == 3);
    if (auto *gpuBox = findChild<QGroupBox *>("gpuchoice")) gpuBox->setEnabled(choice == 5);
    if (auto *threads = findChild<QLineEdit *>(Keys::NTHREADS)) {
        const bool threaded = acceleratorIsThreaded(choice) && ompSupport;
        // The count the engine starts with: the stored one, else the same fallback.
        const int count = readSetting(*settings, Decl::NTHREADS, fallbackThreadCount());
        threads->setText(threaded ? QString::number(count) : QString("1"));
        threads->setEnabled(threaded);
    }
}
