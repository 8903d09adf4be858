#pragma once
// Every grid of the window, declared once: its page, the list it shows, its columns by name and
// what a click on its action column does. The layout builds the grids from this table, the
// refresh and the loaders find their columns in it, and each click handler looks its grid up in
// it. Column names are the ones code and tests find cells by, so they never change.

#include <array>
#include <cstdint>

#include "app/Form1.h"

// The list behind a grid; with it go the table's columns and the grid's column kinds.
enum class GridList {
    Variables,       // Id, Variable, Active (check box, the action), Value
    SettableVars,    // Id, Variable, Parameter (editable), Fire
    Events,          // Id, Variable, Fire
    SettableEvents,  // Id, Variable, Parameter (editable), Fire
    Phrases,         // Id, Phrase, Speak
    Sounds,          // Id, FileName, Play
    Stations,        // Id, Url, Play
};

struct GridEntry {
    DataGridView* Form1::*grid;
    const char* gridName;
    DataTable* Form1::*table;
    const char* tableName;
    QTabWidget* Form1::*pane;
    QWidget* Form1::*page;
    const char* pageName;
    const char* caption;
    void (Form1::*clicked)(int column, int row);
    GridList list;
    int32_t category;  // the var_type whose records the grid shows; -1 for lists without one
    const char* id;
    const char* name;
    const char* action;         // the column whose click acts (the Active box of a variable grid)
    const char* parameter;      // settable grids only
    const char* value;          // variable grids only
    const char* valueProperty;  // the table column the Value column shows
};

// In page order, the variables pane first. A variable grid's value column shows the table
// column "Value", except on the Aircraft page, where both are "Column4".
inline const std::array<GridEntry, 19> kGrids = {{
    {&Form1::dataGridView1, "dataGridView1", &Form1::dataTable1, "dataTable1", &Form1::tabControl1,
     &Form1::tabPage1, "tabPage1", "Lights", &Form1::dataGridView1_CellContentClick,
     GridList::Variables, 0, "column1DataGridViewTextBoxColumn", "column2DataGridViewTextBoxColumn",
     "column3DataGridViewCheckBoxColumn", nullptr, "Value", "Value"},
    {&Form1::dataGridView2, "dataGridView2", &Form1::dataTable2, "dataTable2", &Form1::tabControl1,
     &Form1::tabPage2, "tabPage2", "AirCraft", &Form1::dataGridView2_CellContentClick,
     GridList::Variables, 1, "dataGridViewTextBoxColumn1", "dataGridViewTextBoxColumn2",
     "dataGridViewCheckBoxColumn1", nullptr, "Column4", "Column4"},
    {&Form1::dataGridView7, "dataGridView7", &Form1::dataTable3, "dataTable3", &Form1::tabControl1,
     &Form1::tabPage3, "tabPage3", "AutoPilot", &Form1::dataGridView7_CellContentClick_1,
     GridList::Variables, 2, "dataGridViewTextBoxColumn3", "dataGridViewTextBoxColumn4",
     "dataGridViewCheckBoxColumn2", nullptr, "dataGridViewTextBoxColumn5", "Value"},
    {&Form1::dataGridView14, "dataGridView14", &Form1::dataTable4, "dataTable4",
     &Form1::tabControl1, &Form1::tabPage4, "tabPage4", "Avionics",
     &Form1::dataGridView14_CellContentClick_1, GridList::Variables, 3,
     "dataGridViewTextBoxColumn19", "dataGridViewTextBoxColumn20", "dataGridViewCheckBoxColumn9",
     nullptr, "dataGridViewTextBoxColumn23", "Value"},
    {&Form1::dataGridView16, "dataGridView16", &Form1::dataTable7, "dataTable7",
     &Form1::tabControl1, &Form1::tabPage5, "tabPage5", "Fuel",
     &Form1::dataGridView16_CellContentClick, GridList::Variables, 5, "dataGridViewTextBoxColumn24",
     "dataGridViewTextBoxColumn25", "dataGridViewCheckBoxColumn11", nullptr,
     "dataGridViewTextBoxColumn26", "Value"},
    {&Form1::dataGridView17, "dataGridView17", &Form1::dataTable8, "dataTable8",
     &Form1::tabControl1, &Form1::tabPage6, "tabPage6", "Instruments",
     &Form1::dataGridView17_CellContentClick, GridList::Variables, 4, "dataGridViewTextBoxColumn27",
     "dataGridViewTextBoxColumn28", "dataGridViewCheckBoxColumn12", nullptr,
     "dataGridViewTextBoxColumn29", "Value"},
    {&Form1::dataGridView18, "dataGridView18", &Form1::dataTable9, "dataTable9",
     &Form1::tabControl1, &Form1::tabPage16, "tabPage16", "Misc",
     &Form1::dataGridView18_CellContentClick, GridList::Variables, 6, "dataGridViewTextBoxColumn30",
     "dataGridViewTextBoxColumn31", "dataGridViewCheckBoxColumn13", nullptr,
     "dataGridViewTextBoxColumn32", "Value"},
    {&Form1::dataGridView20, "dataGridView20", &Form1::dataTable16, "dataTable16",
     &Form1::tabControl1, &Form1::tabPage15, "tabPage15", "Settable",
     &Form1::dataGridView20_CellContentClick_1, GridList::SettableVars, -1,
     "dataGridViewTextBoxColumn35", "dataGridViewTextBoxColumn36", "SimVarSetFire",
     "SimVarsetParam", nullptr, nullptr},
    {&Form1::dataGridView23, "dataGridView23", &Form1::dataTable19, "dataTable19",
     &Form1::tabControl1, &Form1::tabPage19, "tabPage19", "SimRadio",
     &Form1::dataGridView23_CellContentClick, GridList::Stations, -1, "dataGridViewTextBoxColumn41",
     "dataGridViewTextBoxColumn42", "dataGridViewButtonColumn9", nullptr, nullptr, nullptr},

    {&Form1::dataGridView8, "dataGridView8", &Form1::dataTable5, "dataTable5", &Form1::EventsTab,
     &Form1::tabPage7, "tabPage7", "Lights", &Form1::dataGridView8_CellContentClick_1,
     GridList::Events, 0, "dataGridViewTextBoxColumn6", "dataGridViewTextBoxColumn7",
     "dataGridViewTextBoxColumn8", nullptr, nullptr, nullptr},
    {&Form1::dataGridView9, "dataGridView9", &Form1::dataTable6, "dataTable6", &Form1::EventsTab,
     &Form1::tabPage8, "tabPage8", "Aircraft", &Form1::dataGridView9_CellContentClick,
     GridList::Events, 1, "dataGridViewTextBoxColumn9", "dataGridViewTextBoxColumn10",
     "dataGridViewButtonColumn1", nullptr, nullptr, nullptr},
    {&Form1::dataGridView10, "dataGridView10", &Form1::dataTable10, "dataTable10",
     &Form1::EventsTab, &Form1::tabPage9, "tabPage9", "AutoPilot",
     &Form1::dataGridView10_CellContentClick, GridList::Events, 2, "dataGridViewTextBoxColumn11",
     "dataGridViewTextBoxColumn12", "dataGridViewButtonColumn2", nullptr, nullptr, nullptr},
    {&Form1::dataGridView11, "dataGridView11", &Form1::dataTable11, "dataTable11",
     &Form1::EventsTab, &Form1::tabPage10, "tabPage10", "Avionics",
     &Form1::dataGridView11_CellContentClick, GridList::Events, 3, "dataGridViewTextBoxColumn13",
     "dataGridViewTextBoxColumn14", "dataGridViewButtonColumn3", nullptr, nullptr, nullptr},
    {&Form1::dataGridView12, "dataGridView12", &Form1::dataTable12, "dataTable12",
     &Form1::EventsTab, &Form1::tabPage11, "tabPage11", "Fuel",
     &Form1::dataGridView12_CellContentClick, GridList::Events, 5, "dataGridViewTextBoxColumn15",
     "dataGridViewTextBoxColumn16", "dataGridViewButtonColumn4", nullptr, nullptr, nullptr},
    {&Form1::dataGridView13, "dataGridView13", &Form1::dataTable13, "dataTable13",
     &Form1::EventsTab, &Form1::tabPage12, "tabPage12", "Instruments",
     &Form1::dataGridView13_CellContentClick, GridList::Events, 4, "dataGridViewTextBoxColumn17",
     "dataGridViewTextBoxColumn18", "dataGridViewButtonColumn5", nullptr, nullptr, nullptr},
    {&Form1::dataGridView15, "dataGridView15", &Form1::dataTable14, "dataTable14",
     &Form1::EventsTab, &Form1::tabPage14, "tabPage14", "Misc",
     &Form1::dataGridView15_CellContentClick, GridList::Events, 6, "dataGridViewTextBoxColumn21",
     "dataGridViewTextBoxColumn22", "dataGridViewButtonColumn6", nullptr, nullptr, nullptr},
    {&Form1::dataGridView19, "dataGridView19", &Form1::dataTable15, "dataTable15",
     &Form1::EventsTab, &Form1::tabPage13, "tabPage13", "SimVoice",
     &Form1::dataGridView19_CellContentClick, GridList::Phrases, -1, "dataGridViewTextBoxColumn33",
     "dataGridViewTextBoxColumn34", "dataGridViewButtonColumn7", nullptr, nullptr, nullptr},
    {&Form1::dataGridView21, "dataGridView21", &Form1::dataTable17, "dataTable17",
     &Form1::EventsTab, &Form1::tabPage17, "tabPage17", "Settable",
     &Form1::dataGridView21_CellContentClick, GridList::SettableEvents, -1,
     "dataGridViewTextBoxColumn37", "dataGridViewTextBoxColumn38", "SimEventSetFire",
     "SimeventSetParam", nullptr, nullptr},
    {&Form1::dataGridView22, "dataGridView22", &Form1::dataTable18, "dataTable18",
     &Form1::EventsTab, &Form1::tabPage18, "tabPage18", "SimSound",
     &Form1::dataGridView22_CellContentClick, GridList::Sounds, -1, "dataGridViewTextBoxColumn39",
     "dataGridViewTextBoxColumn40", "dataGridViewButtonColumn8", nullptr, nullptr, nullptr},
}};

// The entry of a grid, by the Form1 member that holds it; nullptr for a grid not listed.
inline const GridEntry* grid_entry(DataGridView* Form1::*grid) {
    for (const GridEntry& g : kGrids)
        if (g.grid == grid)
            return &g;
    return nullptr;
}
