// Numbers in the grids read as the design shows a value: the user's decimal separator and no
// thousands separators, whatever the user's locale groups digits with.
#include <gtest/gtest.h>
#include <QLocale>
#include <QStyledItemDelegate>

#include "WindowSupport.h"
#include "simlink/SimConnectVars.h"

using window_test::SharedWindowTest;

namespace {

QString shown_text(const DataGridView& grid, int row, const QString& column) {
    const QModelIndex index = grid.model()->index(row, grid.columnIndex(column));
    auto* delegate = qobject_cast<QStyledItemDelegate*>(grid.itemDelegateForIndex(index));
    return delegate ? delegate->displayText(index.data(Qt::DisplayRole), grid.locale()) : QString();
}

struct Case {
    const char* locale;
    const char* code;
    const char* altitude;
    const char* frequency;
};

class CellText : public SharedWindowTest, public ::testing::WithParamInterface<Case> {
protected:
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

TEST_P(CellText, CodeAltitudeAndFrequencyShowWithoutGrouping) {
    QLocale::setDefault(QLocale(GetParam().locale));
    Form1& f = form();
    SimConnectVars::clear();
    f.SimRecs.publish({std::make_shared<SimConnectVars>("TRANSPONDER CODE:1", "number", 3),
                       std::make_shared<SimConnectVars>("PLANE ALTITUDE", "feet", 3),
                       std::make_shared<SimConnectVars>("COM ACTIVE FREQUENCY:1", "MHz", 3)});
    f.load_SimRecs();
    SimConnectVars::begin_subscription();
    const auto recs = f.SimRecs.snapshot();
    for (int i = 0; i < 3; ++i)
        (*recs)[static_cast<size_t>(i)]->set_data_buffer(i);
    SimConnectVars::dvalue[0] = 1200.0;
    SimConnectVars::dvalue[1] = 3210.4775300952233;
    SimConnectVars::dvalue[2] = 122.8;
    f.update_datagrid();

    const DataGridView& avionics = *f.dataGridView14;
    ASSERT_EQ(avionics.rowCount(), 3);
    const QString value = "dataGridViewTextBoxColumn23";
    EXPECT_EQ(shown_text(avionics, 0, value), GetParam().code);
    EXPECT_EQ(shown_text(avionics, 1, value), GetParam().altitude);
    EXPECT_EQ(shown_text(avionics, 2, value), GetParam().frequency);
}

INSTANTIATE_TEST_SUITE_P(Locales, CellText,
                         ::testing::Values(Case{"en_US", "1200", "3210.4775300952233", "122.8"},
                                           Case{"de_DE", "1200", "3210,4775300952233", "122,8"}),
                         [](const auto& info) { return std::string(info.param.locale); });

}  // namespace
