// Clicks on the grids' action columns: tick a variable, fire an event, set a variable, speak a
// phrase, play a sound or a station. What a click on each grid does is in kGrids.
#include "app/Form1.h"
#include "app/Console.h"
#include "app/GridTable.h"
#include "media/SimRadio.h"
#include "media/SimSound.h"
#include "media/SimSpeak.h"
#include "simlink/SimConnectVars.h"
#include "simlink/SimEventRequest.h"
#include "simlink/SimVarSet.h"
#include "ui/DataGridView.h"
#include "ui/DataTable.h"
#include "ui/GridRecords.h"

namespace {

// Ticks or unticks the clicked Active box and gives the record the flag the cell now holds.
void toggle_active(DataGridView& grid, int column, int row, const GridEntry& g,
                   const SharedList<SimConnectVars>& list) {
    auto record = clicked_record(grid, column, row, g.action, g.id, list);
    if (!record)
        return;
    const QVariant now = grid.cell(row, g.action);
    const bool next = !(now.isValid() && now.toBool());
    // Read back through the table row: if the grid is sorted by this column the row moves.
    const int tableRow = grid.tableRow(row);
    grid.setCell(row, g.action, next);
    record->active = grid.table()->value(tableRow, grid.column(column).dataProperty).toBool();
    grid.viewport()->update();
}

// The Parameter cell always holds a number: its column is a non-empty float the table checks.
float parameter(const DataGridView& grid, int row, const GridEntry& g) {
    return static_cast<float>(grid.cell(row, g.parameter).toDouble());
}

// Carries out a click on a grid as its entry in kGrids says.
void grid_clicked(Form1& f, DataGridView* Form1::*member, int column, int row) {
    const GridEntry* g = grid_entry(member);
    if (!g)
        return;
    DataGridView& grid = *(f.*member);
    auto clicked = [&](const auto& list) {
        return clicked_record(grid, column, row, g->action, g->id, list);
    };
    switch (g->list) {
        case GridList::Variables:
            toggle_active(grid, column, row, *g, f.SimRecs);
            break;
        case GridList::SettableVars:
            if (auto record = clicked(f.SimRecSet)) {
                console::write("Firing SimVarSet");
                record->fire(parameter(grid, row, *g));
            }
            break;
        case GridList::Events:
            if (auto record = clicked(f.SimEvents))
                record->fire();
            break;
        case GridList::SettableEvents:
            if (auto record = clicked(f.SimEvents))
                record->fire(parameter(grid, row, *g));
            break;
        case GridList::Phrases:
            if (auto phrase = clicked(f.SimVoice)) {
                console::write("Speaking ");
                phrase->speak();
            }
            break;
        case GridList::Sounds:
            if (auto sound = clicked(f.SimSoundFiles))
                sound->Play();
            break;
        case GridList::Stations:
            if (auto station = clicked(f.SimRadioStations)) {
                console::write("Tuning Station ");
                station->Play();
            }
            break;
    }
}

}  // namespace

void Form1::dataGridView1_CellContentClick(int column, int row) {
    grid_clicked(*this, &Form1::dataGridView1, column, row);
}
void Form1::dataGridView2_CellContentClick(int column, int row) {
    grid_clicked(*this, &Form1::dataGridView2, column, row);
}
void Form1::dataGridView7_CellContentClick_1(int column, int row) {
    grid_clicked(*this, &Form1::dataGridView7, column, row);
}
void Form1::dataGridView14_CellContentClick_1(int column, int row) {
    grid_clicked(*this, &Form1::dataGridView14, column, row);
}
void Form1::dataGridView16_CellContentClick(int column, int row) {
    grid_clicked(*this, &Form1::dataGridView16, column, row);
}
void Form1::dataGridView17_CellContentClick(int column, int row) {
    grid_clicked(*this, &Form1::dataGridView17, column, row);
}
void Form1::dataGridView18_CellContentClick(int column, int row) {
    grid_clicked(*this, &Form1::dataGridView18, column, row);
}
void Form1::dataGridView20_CellContentClick_1(int column, int row) {
    grid_clicked(*this, &Form1::dataGridView20, column, row);
}
void Form1::dataGridView23_CellContentClick(int column, int row) {
    grid_clicked(*this, &Form1::dataGridView23, column, row);
}
void Form1::dataGridView8_CellContentClick_1(int column, int row) {
    grid_clicked(*this, &Form1::dataGridView8, column, row);
}
void Form1::dataGridView9_CellContentClick(int column, int row) {
    grid_clicked(*this, &Form1::dataGridView9, column, row);
}
void Form1::dataGridView10_CellContentClick(int column, int row) {
    grid_clicked(*this, &Form1::dataGridView10, column, row);
}
void Form1::dataGridView11_CellContentClick(int column, int row) {
    grid_clicked(*this, &Form1::dataGridView11, column, row);
}
void Form1::dataGridView12_CellContentClick(int column, int row) {
    grid_clicked(*this, &Form1::dataGridView12, column, row);
}
void Form1::dataGridView13_CellContentClick(int column, int row) {
    grid_clicked(*this, &Form1::dataGridView13, column, row);
}
void Form1::dataGridView15_CellContentClick(int column, int row) {
    grid_clicked(*this, &Form1::dataGridView15, column, row);
}
void Form1::dataGridView19_CellContentClick(int column, int row) {
    grid_clicked(*this, &Form1::dataGridView19, column, row);
}
void Form1::dataGridView21_CellContentClick(int column, int row) {
    grid_clicked(*this, &Form1::dataGridView21, column, row);
}
void Form1::dataGridView22_CellContentClick(int column, int row) {
    grid_clicked(*this, &Form1::dataGridView22, column, row);
}
