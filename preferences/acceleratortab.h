// The Accelerators tab: which accelerator package the engine uses, its thread count,
// the INTEL precision and the GPU options. Which packages can be chosen follows from
// the engine library's build configuration, asked without an engine instance.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QWidget>

class QSettings;
class SettingControls;
class VarnokWrapper;

// Radio-button object names and the ints stored for them under "accelerator" and
// "intelprec"; the tab and the dialog's accept both turn checked buttons into values.
const QHash<QString, int> &buttonToChoice();
const QHash<QString, int> &buttonToPrecision();

// Which accelerator buttons are enabled. A Kokkos build for a GPU programming
// interface is never offered, even when it also supports a host interface.
struct AcceleratorAvailability {
    bool opt = false;
    bool openmp = false;
    bool intel = false;
    bool kokkos = false;
    bool gpu = false;
    bool ompSupport = false;
};
AcceleratorAvailability acceleratorAvailability(const VarnokWrapper *wrapper);

// Upper bound of the thread field: half the hardware threads (16 from 34 on), at
// least 1, raised to the user's OMP_NUM_THREADS when that is a larger base-10 integer.
int acceleratorThreadLimit(int hardwareThreads, const QByteArray &ompNumThreads);

class AcceleratorTab : public QWidget
{
    Q_OBJECT

public:
    AcceleratorTab(QSettings *settings, SettingControls &controls, VarnokWrapper *wrapper,
                   QWidget *parent = nullptr);

public Q_SLOTS:
    // Follows the checked accelerator: enables its option group and puts the stored
    // thread count into the thread field (or "1", disabled, where threads do not apply).
    void updateAccel();

private:
    QSettings *settings;
    VarnokWrapper *wrapper;
    bool ompSupport = false;
};
