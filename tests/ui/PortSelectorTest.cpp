// The port selector keeps both ends of a long name in view, so that a board and a virtual
// panel with the same start can be told apart; the whole name is its tooltip.
#include <gtest/gtest.h>
#include <QSignalBlocker>

#include "WindowSupport.h"
#include "ui/ElidedComboBox.h"

using window_test::SharedWindowTest;

namespace {

class PortSelector : public SharedWindowTest {};

TEST_F(PortSelector, ALongNameShowsItsStartAndEndAndItsWholeNameAsTooltip) {
    auto* selector = qobject_cast<ElidedComboBox*>(form().comboBox1);
    ASSERT_NE(selector, nullptr);
    const QString board = "ttyACM0 (usb-Arduino__www.arduino.cc__0043_75833353934351B0C1E2-if00)";
    const QString other = "ttyACM1 (usb-Arduino__www.arduino.cc__0043_75833353934351B0C1F7-if00)";
    const QString shortName = "/dev/ttyS0";
    {
        QSignalBlocker quiet(selector);  // no port is opened by this test
        selector->clear();
        selector->addItems({board, other, shortName});
        selector->setCurrentIndex(0);
    }
    // The signal was blocked: the tooltip follows the text the box holds.
    emit selector->currentTextChanged(selector->currentText());
    const QString shown = selector->shownText();
    const qsizetype cut = shown.indexOf(QChar(0x2026));
    ASSERT_GT(cut, 0) << shown.toStdString();
    EXPECT_TRUE(board.startsWith(shown.left(cut))) << shown.toStdString();
    EXPECT_TRUE(board.endsWith(shown.mid(cut + 1))) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith("ttyACM0")) << shown.toStdString();
    EXPECT_EQ(selector->toolTip(), board);

    {
        QSignalBlocker quiet(selector);
        selector->setCurrentIndex(1);
    }
    emit selector->currentTextChanged(selector->currentText());
    EXPECT_NE(selector->shownText(), shown) << "two boards read differently";

    {
        QSignalBlocker quiet(selector);
        selector->setCurrentIndex(2);
    }
    EXPECT_EQ(selector->shownText(), shortName) << "a short name shows whole";
    QSignalBlocker quiet(selector);
    selector->clear();
}

}  // namespace
