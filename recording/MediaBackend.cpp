#include "MediaBackend.h"

#include <link.h>

namespace {

// A media backend is the plugin lib<name>mediaplugin.so in the plugins' multimedia folder.
constexpr const char *kBackendFolder = "/multimedia/lib";
constexpr const char *kBackendSuffix = "mediaplugin.so";

} // namespace

QByteArray MediaBackend::loaded()
{
    QByteArray backend;
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *found) {
            const QByteArray path(info->dlpi_name);
            const qsizetype folder = path.lastIndexOf(kBackendFolder);
            if (folder < 0 || !path.endsWith(kBackendSuffix))
                return 0;
            const qsizetype start = folder + qsizetype(qstrlen(kBackendFolder));
            *static_cast<QByteArray *>(found) = path.mid(start,
                                                         path.size() - start - qsizetype(qstrlen(kBackendSuffix)));
            return 1;
        },
        &backend);
    return backend;
}

bool MediaBackend::addElementHook(GSignalEmissionHook hook)
{
    const GType bin = g_type_from_name("GstBin");
    // A signal is found only on a class that exists; the reference is kept for the process's life, as the
    // framework keeps its own.
    if (bin != 0)
        g_type_class_ref(bin);
    const guint elementAdded = bin != 0 ? g_signal_lookup("element-added", bin) : 0;
    if (elementAdded == 0)
        return false;
    g_signal_add_emission_hook(elementAdded, 0, hook, nullptr, nullptr);
    return true;
}
