/*
 * Provides the shape pen's panel: a PenPanel bound to the service's shape thickness and color,
 * plus three buttons in a group whose ids are the service's shape codes. A click sends its id
 * straight to setShapeType.
 */
#include "ShapePanel.h"

#include "AnnotationImpl.h"
#include "ui_ShapePanel.h"

#include <QButtonGroup>

namespace {
// The service's shape codes; code 1 (a free ellipse) has no button.
constexpr int kCircle = 0;
constexpr int kSquare = 2;
constexpr int kTriangle = 3;
} // namespace

ShapePanel::ShapePanel(QWidget *parent)
    : PenPanel({&AnnotationIntf::shapeThickness, &AnnotationIntf::setShapeThickness, &AnnotationIntf::shapeColor,
                &AnnotationIntf::setShapeColor},
               parent)
    , ui(std::make_unique<Ui::ShapePanel>())
{
    ui->setupUi(this);
    auto *shapes = new QButtonGroup(this);
    shapes->addButton(ui->circleBtn, kCircle);
    shapes->addButton(ui->squareBtn, kSquare);
    shapes->addButton(ui->triangleBtn, kTriangle);
    if (AnnotationIntf *service = AnnotationImpl::existing()) {
        const int code = service->shapeType();
        // Any code other than circle or square, the button-less one included, checks the triangle.
        QAbstractButton *shown = code == kCircle ? ui->circleBtn : code == kSquare ? ui->squareBtn : ui->triangleBtn;
        shown->setChecked(true);
    }
    bind({ui->sliderThickness, ui->labelThickness, ui->sliderOpacity, ui->labelOpacity, ui->colorCube});
    connect(shapes, &QButtonGroup::idClicked, this, &ShapePanel::shapeButtonClicked);
}

ShapePanel::~ShapePanel() = default;

// shapeCode is the id the clicked button was added with.
void ShapePanel::shapeButtonClicked(int shapeCode)
{
    if (AnnotationIntf *service = AnnotationImpl::existing())
        service->setShapeType(shapeCode);
}
