/*
 * Drives the text panel's widgets through simulated keys, clicks and index changes, and checks
 * what reaches the shared annotation service. It covers the size editor's validator and the limits
 * it keeps on typing, and shows that loaded values are displayed without being sent back. It also
 * covers when typed or picked sizes and families are sent, the style toggles, and the colour with
 * its alpha. The service is a single instance taken in init before each panel is made and released
 * in cleanup after each test function.
 */
#include "FormChild.h"
#include "TestEnvironment.h"

#include "AnnotationImpl.h"
#include "ColorCube.h"
#include "FontSizeValidator.h"
#include "TextPanel.h"

#include <QFontComboBox>
#include <QFontDatabase>
#include <QLineEdit>
#include <QPushButton>

namespace {

AnnotationIntf *service()
{
    return AnnotationImpl::getInstance();
}

void typeAndConfirm(QLineEdit *editor, const QString &text)
{
    // Selecting all first makes the typed text replace the editor's contents instead of being
    // inserted into them; Return then confirms it.
    editor->selectAll();
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
}

} // namespace

class TestTextPanel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void sizeValidator_data();
    void sizeValidator();
    void loadsFontAndColourWithoutSending();
    void sizeEditorNeverEmpties();
    void typedSizeIsSentAsItStands();
    void listedSizeIsSentWhenChosen();
    void unknownFamilyIsShownBackAndNotSent();
    void chosenFamilyIsSent();
    void styleButtonsShowTheFontAndSendTheirState_data();
    void styleButtonsShowTheFontAndSendTheirState();
    void theListNeverShowsASizeNotInUse_data();
    void theListNeverShowsASizeNotInUse();
    void colourIsSentWithItsOwnAlpha();
};

void TestTextPanel::init()
{
    // As the window does: it takes the service before it makes its strips, which only reach the service that
    // exists.
    service();
}

void TestTextPanel::cleanup()
{
    service()->release();
}

void TestTextPanel::sizeValidator_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("state");
    QTest::newRow("empty") << "" << int(QValidator::Invalid);
    QTest::newRow("zero") << "0" << int(QValidator::Invalid);
    QTest::newRow("zeros") << "00" << int(QValidator::Invalid);
    QTest::newRow("no number") << "ab" << int(QValidator::Invalid);
    QTest::newRow("negative") << "-5" << int(QValidator::Invalid);
    QTest::newRow("smallest") << "1" << int(QValidator::Acceptable);
    // 13 is no standard size yet is accepted: the validator checks the range, not the list.
    QTest::newRow("not a listed size") << "13" << int(QValidator::Acceptable);
    QTest::newRow("largest") << "99" << int(QValidator::Acceptable);
    QTest::newRow("too large") << "100" << int(QValidator::Invalid);
}

void TestTextPanel::sizeValidator()
{
    QFETCH(QString, input);
    QFETCH(int, state);
    // The range 1 to 99 is given here; the cursor sits at the end of the input, as after typing
    // it.
    FontSizeValidator validator(1, 99);
    int position = input.size();
    QCOMPARE(int(validator.validate(input, position)), state);
}

void TestTextPanel::loadsFontAndColourWithoutSending()
{
    QFontComboBox families;
    families.setFontFilters(QFontComboBox::ScalableFonts);
    // At least two scalable families are needed so that the second one, which the test loads,
    // exists.
    QVERIFY(families.count() > 1);
    const QString family = families.itemText(1);
    service()->setTextFamily(family);
    service()->setTextPointSize(37);
    service()->setTextColor(QColor(0, 25, 255, 90));

    TextPanel panel;
    QCOMPARE(formChild<QFontComboBox>(panel, "fontComboBox")->currentFont().family(), family);
    auto *sizes = formChild<QComboBox>(panel, "sizeComboBox");
    QCOMPARE(sizes->currentText(), QStringLiteral("37"));
    // 37 is not a standard size: no entry of the list stands for it.
    QCOMPARE(sizes->currentIndex(), -1);
    // The list keeps only the standard sizes; loading 37 adds no entry for it.
    QCOMPARE(sizes->count(), QFontDatabase::standardSizes().size());
    QCOMPARE(formChild<ColorCube>(panel, "colorCube")->currentColor(), QColor(0, 25, 255, 90));
    // Building the panel from these values must not send them back altered: the service still
    // holds the same size and family.
    QCOMPARE(service()->textFont().pointSize(), 37);
    QCOMPARE(service()->textFont().family(), family);
}

void TestTextPanel::sizeEditorNeverEmpties()
{
    TextPanel panel;
    QLineEdit *editor = formChild<QComboBox>(panel, "sizeComboBox")->lineEdit();
    editor->setText(QStringLiteral("8"));
    editor->end(false);
    // Deleting the only digit would leave an empty editor, which the validator calls invalid, so
    // the key is refused.
    QTest::keyClick(editor, Qt::Key_Backspace);
    QCOMPARE(editor->text(), QStringLiteral("8"));
    // Nor may it become 0, nor take a third digit.
    editor->setText(QStringLiteral("10"));
    editor->end(false);
    QTest::keyClick(editor, Qt::Key_Left);
    // With the cursor between 1 and 0, backspace would leave "0"; typing 5 at the end would give
    // "105", above 99.
    QTest::keyClick(editor, Qt::Key_Backspace);
    QCOMPARE(editor->text(), QStringLiteral("10"));
    editor->end(false);
    QTest::keyClick(editor, Qt::Key_5);
    QCOMPARE(editor->text(), QStringLiteral("10"));
}

void TestTextPanel::typedSizeIsSentAsItStands()
{
    TextPanel panel;
    auto *sizes = formChild<QComboBox>(panel, "sizeComboBox");
    const int entries = sizes->count();
    typeAndConfirm(sizes->lineEdit(), QStringLiteral("13"));
    QCOMPARE(service()->textFont().pointSize(), 13);
    // The typed size is sent but not added to the list, which keeps its count.
    QCOMPARE(sizes->count(), entries);
    typeAndConfirm(sizes->lineEdit(), QStringLiteral("99"));
    QCOMPARE(service()->textFont().pointSize(), 99);
}

void TestTextPanel::listedSizeIsSentWhenChosen()
{
    TextPanel panel;
    auto *sizes = formChild<QComboBox>(panel, "sizeComboBox");
    const QList<int> standard = QFontDatabase::standardSizes();
    sizes->setCurrentIndex(5);
    QCOMPARE(service()->textFont().pointSize(), standard.at(5));
    // Choosing the entry that is already current changes nothing, so nothing is sent.
    service()->setTextPointSize(41);
    // Setting the index the combo box already has emits no change, so the 41 set directly on the
    // service stands.
    sizes->setCurrentIndex(5);
    QCOMPARE(service()->textFont().pointSize(), 41);
}

void TestTextPanel::unknownFamilyIsShownBackAndNotSent()
{
    TextPanel panel;
    auto *families = formChild<QFontComboBox>(panel, "fontComboBox");
    const QString sent = service()->textFont().family();
    const QString shown = families->itemText(families->currentIndex());
    // The editor goes back to the family it showed, and the service keeps the family it had.
    typeAndConfirm(families->lineEdit(), QStringLiteral("No Such Family Anywhere"));
    QCOMPARE(families->lineEdit()->text(), shown);
    QCOMPARE(service()->textFont().family(), sent);
}

void TestTextPanel::chosenFamilyIsSent()
{
    TextPanel panel;
    auto *families = formChild<QFontComboBox>(panel, "fontComboBox");
    // Picking an index other than the current one makes sure a change is signalled; index 0 is
    // used unless it is already current.
    const int other = families->currentIndex() == 0 ? 1 : 0;
    families->setCurrentIndex(other);
    QCOMPARE(service()->textFont().family(), families->itemText(other));
}

void TestTextPanel::styleButtonsShowTheFontAndSendTheirState_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("styled");
    for (const char *button : {"boldBtn", "italicBtn", "underlineBtn"}) {
        QTest::addRow("%s on", button) << button << true;
        QTest::addRow("%s off", button) << button << false;
    }
}

void TestTextPanel::styleButtonsShowTheFontAndSendTheirState()
{
    QFETCH(QString, button);
    QFETCH(bool, styled);
    const auto fontStyled = [&button]() {
        const QFont font = service()->textFont();
        return button == QLatin1String("boldBtn")     ? font.bold()
               : button == QLatin1String("italicBtn") ? font.italic()
                                                      : font.underline();
    };
    // The other two styles the other way round, so that a button showing a neighbour's style is caught.
    service()->setTextBold(styled != (button != QLatin1String("boldBtn")));
    service()->setTextItalic(styled != (button != QLatin1String("italicBtn")));
    service()->setTextUnderline(styled != (button != QLatin1String("underlineBtn")));
    QCOMPARE(fontStyled(), styled);
    TextPanel panel;
    auto *toggle = panel.findChild<QPushButton *>(button);
    QCOMPARE(toggle->isChecked(), styled);
    // Making the panel must leave the service's style as it was; each click then flips it, and the
    // second click restores it.
    QCOMPARE(fontStyled(), styled);
    QTest::mouseClick(toggle, Qt::LeftButton);
    QCOMPARE(fontStyled(), !styled);
    QTest::mouseClick(toggle, Qt::LeftButton);
    QCOMPARE(fontStyled(), styled);
}

void TestTextPanel::theListNeverShowsASizeNotInUse_data()
{
    QTest::addColumn<int>("loaded");
    // Typed into the editor after loading; empty for none.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("inUse");
    QTest::newRow("loaded, listed") << 20 << QString() << 20;
    QTest::newRow("loaded, not listed") << 37 << QString() << 37;
    QTest::newRow("typed, not listed") << 6 << "13" << 13;
    QTest::newRow("typed, listed") << 6 << "48" << 48;
    QTest::newRow("typed over a listed size, not listed") << 20 << "15" << 15;
}

void TestTextPanel::theListNeverShowsASizeNotInUse()
{
    QFETCH(int, loaded);
    QFETCH(QString, typed);
    QFETCH(int, inUse);
    service()->setTextPointSize(loaded);
    TextPanel panel;
    auto *sizes = formChild<QComboBox>(panel, "sizeComboBox");
    if (!typed.isEmpty())
        typeAndConfirm(sizes->lineEdit(), typed);
    QCOMPARE(service()->textFont().pointSize(), inUse);
    QCOMPARE(sizes->currentText(), QString::number(inUse));
    // findText gives -1 for a size not in the list, so such a size must leave no entry current,
    // even when the loaded size was listed, as with 20 typed over by 15.
    QCOMPARE(sizes->currentIndex(), sizes->findText(QString::number(inUse)));

    // Whichever entry is picked now is what the text gets, the first one included.
    const QList<int> standard = QFontDatabase::standardSizes();
    for (int entry : {0, int(standard.size()) - 1}) {
        // An entry equal to the size in use is skipped, since choosing it would emit no change. If
        // typing had left the index on the loaded entry, choosing that entry again would send
        // nothing; this loop catches that for the first and last entries.
        if (standard.at(entry) == inUse)
            continue;
        sizes->setCurrentIndex(entry);
        QCOMPARE(service()->textFont().pointSize(), standard.at(entry));
        QCOMPARE(sizes->currentText(), QString::number(standard.at(entry)));
    }
}

void TestTextPanel::colourIsSentWithItsOwnAlpha()
{
    TextPanel panel;
    formChild<ColorCube>(panel, "colorCube")->setCurrentColor(QColor(1, 131, 255, 40));
    // Alpha 40 reaches the service unchanged, along with red, green and blue.
    QCOMPARE(service()->textColor(), QColor(1, 131, 255, 40));
}

QUILLO_TEST_MAIN(TestTextPanel)
#include "tst_TextPanel.moc"
