/*
 * Keeps a thickness slider, a transparency slider, their labels and a color cube in step with one
 * pen held by the annotation service, reached through PenAccess's member-function pointers so one
 * panel serves different pens. bind() loads the current values, when a service exists, before
 * connecting the signals, so loading sends nothing back. The service keeps opacity in a color's
 * alpha; the panel shows it as a transparency percentage.
 */
#include "PenPanel.h"

#include "AnnotationImpl.h"
#include "ColorCube.h"

#include <QLabel>
#include <QSlider>

namespace {
constexpr int kOpaque = 255;
constexpr int kFullTransparency = 100;
} // namespace

PenPanel::PenPanel(const PenAccess &access, QWidget *parent)
    : QWidget(parent, Qt::WindowFlags())
    , m_access(access)
{
}

int PenPanel::alphaForTransparency(int transparency)
{
    // Integer division truncates: transparency 50 gives 255 − 127 = 128, 0 gives 255 and 100 gives
    // 0.
    return kOpaque - (transparency * kOpaque) / kFullTransparency;
}

int PenPanel::transparencyForAlpha(int alpha)
{
    // Alpha 128 gives 100 − 50 = 50, 255 gives 0 and 0 gives 100, so 50 survives a round trip
    // through alpha.
    return kFullTransparency - (alpha * kFullTransparency) / kOpaque;
}

void PenPanel::bind(const Controls &controls)
{
    m_controls = controls;
    if (AnnotationIntf *service = AnnotationImpl::existing()) {
        // Calls the pen's getter on the service through the member-function pointer.
        const int width = (service->*m_access.width)();
        controls.thickness->setValue(width);
        showThickness(width);
        const QColor color = (service->*m_access.color)();
        const int transparency = transparencyForAlpha(color.alpha());
        controls.opacity->setValue(transparency);
        showTransparency(transparency);
        controls.colors->setCurrentColor(color);
    }
    connect(controls.thickness, &QSlider::valueChanged, this, &PenPanel::thicknessChanged);
    connect(controls.opacity, &QSlider::valueChanged, this, &PenPanel::opacityChanged);
    connect(controls.colors, &ColorCube::colorChanged, this, &PenPanel::colorChanged);
}

void PenPanel::showThickness(int width)
{
    m_controls.thicknessLabel->setText(tr(" %1 px").arg(width));
}

void PenPanel::showTransparency(int transparency)
{
    m_controls.opacityLabel->setText(QStringLiteral(" %1 %").arg(transparency));
}

void PenPanel::thicknessChanged(int width)
{
    showThickness(width);
    if (AnnotationIntf *service = AnnotationImpl::existing())
        (service->*m_access.setWidth)(width);
}

void PenPanel::opacityChanged(int transparency)
{
    showTransparency(transparency);
    if (AnnotationIntf *service = AnnotationImpl::existing()) {
        // The cube supplies the color; only its alpha is replaced by the slider's value.
        QColor color = m_controls.colors->currentColor();
        color.setAlpha(alphaForTransparency(transparency));
        (service->*m_access.setColor)(color);
    }
}

void PenPanel::colorChanged(const QColor &color)
{
    if (AnnotationIntf *service = AnnotationImpl::existing()) {
        QColor withAlpha = color;
        // A picked color's own alpha is overridden by the transparency slider.
        withAlpha.setAlpha(alphaForTransparency(m_controls.opacity->value()));
        (service->*m_access.setColor)(withAlpha);
    }
}
