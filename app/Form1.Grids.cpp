// Filling the grids from the record lists, and the live refresh of the variable grids.
#include <QLineEdit>
#include <array>

#include "app/Form1.h"
#include "app/GridTable.h"
#include "config/Matching.h"
#include "simlink/LinkStatus.h"
#include "simlink/SimConnectVars.h"
#include "simlink/SimEventRequest.h"
#include "simlink/SimVarSet.h"
#include "ui/DataGridView.h"
#include "ui/DataTable.h"
#include "ui/GridRecords.h"
#include "ui/GridRefresh.h"
#include "ui/StatusText.h"

namespace {

QString text_of(const std::string& s) {
    return QString::fromStdString(s);
}

// Clears the tables of the list's grids and adds each record to the grid of its category; a
// record of no listed category (a var_type beyond 6) is shown nowhere. The row's Id is the
// record's position in its list.
template <typename Record, typename Row>
void fill_by_category(Form1& form, GridList list,
                      const std::vector<std::shared_ptr<Record>>& records, Row row) {
    std::array<DataTable*, config::kCategoryCount> tables = {};
    for (const GridEntry& g : kGrids)
        if (g.list == list) {
            DataTable* t = form.*g.table;
            t->Clear();
            if (g.category >= 0 && g.category < static_cast<int32_t>(tables.size()))
                tables[g.category] = t;
        }
    for (size_t i = 0; i < records.size(); ++i) {
        const Record& r = *records[i];
        if (r.var_type >= 0 && r.var_type < static_cast<int32_t>(tables.size()) &&
            tables[r.var_type])
            tables[r.var_type]->AddRow(row(static_cast<int>(i), r));
    }
}

}  // namespace

void refresh_variable_grid(DataGridView& grid, const VariableGridColumns& names,
                           const SharedList<SimConnectVars>::Snapshot& records) {
    // Walk the table behind the grid, not the rows as shown: writing a value into a grid sorted
    // by that column moves rows, and every row is to be visited once.
    DataTable* table = grid.table();
    auto property = [&](const char* column) {
        const int c = grid.columnIndex(column);
        return c < 0 ? QString() : grid.column(c).dataProperty;
    };
    const QString id = property(names.id);
    const QString value = property(names.value);
    const QString active = property(names.active);
    for (int row = 0; row < table->rowCount(); ++row) {
        auto record = record_by_id<SimConnectVars>(records, table->value(row, id));
        if (!record)
            continue;  // a row left over from before a reload
        table->setValue(row, value, record->get_double());
        table->setValue(row, active, record->active.load());
    }
}

void Form1::load_SimRecs() {
    fill_by_category(*this, GridList::Variables, *SimRecs.snapshot(),
                     [](int i, const SimConnectVars& r) -> QVariantList {
                         return {i, text_of(r.SimVar), r.active.load(), r.get_double()};
                     });
}

void Form1::load_SimRecs_Settable() {
    dataTable16->Clear();
    const auto records = SimRecSet.snapshot();
    if (records->empty())
        return;
    for (const auto& r : *records)
        dataTable16->AddRow({r->id, text_of(r->SimVar), 0.0, 0.0});
}

void Form1::load_SimEvents() {
    fill_by_category(*this, GridList::Events, *SimEvents.snapshot(),
                     [](int i, const SimEventRequest& r) -> QVariantList {
                         return {i, text_of(r.SimEvent), QVariant()};
                     });
    load_SimEvents_Settable();
}

void Form1::load_SimEvents_Settable() {
    dataTable17->Clear();
    const auto records = SimEvents.snapshot();
    if (records->empty())
        return;
    int count = 0;
    for (size_t i = 0; i < records->size(); ++i) {
        const SimEventRequest& r = *(*records)[i];
        if (!r.accepts_params)
            continue;
        if (dataTable17->AddRow({static_cast<int>(i), text_of(r.SimEvent), 0.0, 0.0}))
            ++count;
    }
    textBox8->setText(QString::number(count));
}

void Form1::update_datagrid() {
    show_link_status(textBox2, connected && simlink::simulator_link_up());
    const auto records = SimRecs.snapshot();
    for (const GridEntry& g : kGrids)
        if (g.list == GridList::Variables)
            refresh_variable_grid(*(this->*g.grid), {g.id, g.value, g.action}, records);
}

void Form1::timer1_Tick_1() {
    update_datagrid();
}

void Form1::button2_Click() {
    timer1->start();
}

void Form1::button1_Click() {
    timer1->stop();
}
