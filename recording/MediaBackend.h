#pragma once

#include <QByteArray>

#include <glib-object.h>

// What the program learns of the media framework beneath Qt Multimedia, which Qt tells nowhere public: which
// backend plays, and, for the GStreamer one, a hook that sees every element its pipelines are built from.
class MediaBackend
{
public:
    static constexpr const char *kGStreamer = "gstreamer";

    // The name of the media backend whose plugin the process has loaded ("gstreamer", "ffmpeg"); empty while
    // none is. The plugin loaded is the one that plays, whatever chose it.
    static QByteArray loaded();
    // Calls hook for every element added to a GStreamer bin from now on, on the thread that adds it, for the
    // process's life (a GObject emission hook on the bins' element-added signal; its arguments are the bin and
    // the element). False when the framework's bins have no such signal.
    static bool addElementHook(GSignalEmissionHook hook);
};
