/*
 * Builds a QuilloServices value whose fields are factory lambdas, each returning a concrete
 * implementation behind a service interface. Most factories take a parent widget, and most fetch
 * an instance through getInstance rather than building one. The annotation factory also installs
 * the program's picture chooser as the canvas editor's open-files prompt before returning.
 */
#include "QuilloServices.h"

#include "AnnotationImpl.h"
#include "CanvasEditor.h"
#include "CaptureImpl.h"
#include "LumoVisionImpl.h"
#include "MediaLibraryImpl.h"
#include "PictureChooser.h"
#include "RecordingImpl.h"
#include "SettingImpl.h"
#include "SpotlightImpl.h"
#include "VideoImpl.h"
#include "VisorImpl.h"
#include "WebCamImpl.h"

// Nothing is built here; each lambda runs only when the caller invokes its field, so the
// annotation prompt is installed only when annotation is first asked for.
QuilloServices QuilloServices::system()
{
    QuilloServices services;
    services.video = [](QWidget *parent) -> VideoIntf * { return VideoImpl::create(parent); };
    services.settings = []() -> SettingIntf * { return SettingImpl::getInstance(); };
    services.annotation = [] {
        // The drawing asks for pictures in our own box, which looks at no file on the GUI thread.
        CanvasEditor::setOpenFilesPrompt(&PictureChooser::choose);
        return AnnotationImpl::getInstance();
    };
    services.docCam = [](QWidget *parent) { return LumoVisionImpl::getInstance(parent); };
    services.webCam = [](QWidget *parent) -> WebCamIntf * { return WebCamImpl::getInstance(parent); };
    // The media library is handed the capture service from CaptureImpl::getInstance(), the same
    // call the capture field makes.
    services.mediaLibrary = [](QWidget *parent) -> MediaLibraryIntf * {
        return MediaLibraryImpl::getInstance(parent, CaptureImpl::getInstance());
    };
    services.recording = []() -> RecordingIntf * { return RecordingImpl::getInstance(); };
    services.capture = [] { return CaptureImpl::getInstance(); };
    services.visor = [](QWidget *parent) { return VisorImpl::getInstance(parent); };
    services.spotlight = [](QWidget *parent) { return SpotlightImpl::getInstance(parent); };
    return services;
}
