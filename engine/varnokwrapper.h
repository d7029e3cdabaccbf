// The one gateway to the engine library: every engine C function as a member
// that is safe to call while no engine instance exists.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class VarnokWrapper
{
public:
    VarnokWrapper();
    // Closing and finalising are always explicit; the destructor leaves the
    // instance alone.
    ~VarnokWrapper() = default;
    VarnokWrapper(const VarnokWrapper &) = delete;
    VarnokWrapper &operator=(const VarnokWrapper &) = delete;

    // instance life
    void open(int argc, char **argv);
    void close();
    void finalize();
    int version();

    // execution
    void command(const QString &line);
    void commandsString(const QString &text);
    void file(const QString &path);

    // queries
    int extractSetting(const char *name);
    void *extractGlobal(const char *name);
    // A text global ("units", "git_branch", "pair_style", ...) as UTF-8; nullopt when the
    // engine has no such global or no instance. Only for globals that are texts.
    std::optional<QString> globalText(const char *name);
    void *extractPair(const char *name);
    void *extractAtom(const char *name);
    double extractVariable(const char *name);
    int extractVariableDatatype(const QString &name);
    void *extractCompute(const QString &id, int style, int type);
    void *extractFix(const QString &id, int style, int type, int row, int column);
    int idCount(const char *category);
    int hasId(const char *category, const char *name);
    QString idName(const char *category, int index);
    int idName(const char *category, int index, char *buffer, int size);
    int styleCount(const char *category);
    QString styleName(const char *category, int index);
    int styleName(const char *category, int index, char *buffer, int size);
    QString variableInfo(int index);
    int variableInfo(int index, char *buffer, int size);
    // Every name of the category in index order; names that cannot be read are left out.
    QStringList idNames(const char *category);
    QStringList styleNames(const char *category);
    // The description of every variable, in index order.
    QStringList variableInfos();
    double getThermo(const char *keyword);
    void *lastThermo(const char *what, int index);
    // An item of the oldest thermo row the engine keeps after the row serial `after`.
    void *thermoRow(qint64 after, const char *what, int index);

    // run control and errors
    bool isRunning();
    void forceTimeout();
    bool hasError() const;
    QString lastErrorMessage();
    int getLastErrorMessage(char *buffer, int size);

    // build configuration of the library (no instance needed)
    bool configHasPackage(const char *package) const;
    bool configAccelerator(const char *package, const char *category, const char *setting) const;
    bool configHasOmpSupport() const;
    bool configHasPngSupport() const;
    bool configHasJpegSupport() const;
    bool configHasCurlSupport() const;
    bool hasGpuDevice() const;
    // The library is linked at build time, never loaded as a plugin.
    bool hasPlugin() const { return false; }
    bool loadLib(const QString &path);

private:
    void *varnok;
};
