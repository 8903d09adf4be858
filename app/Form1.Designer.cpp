// The window's layout: every control, table and grid, placed and connected once.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/Form1.h"
#include "app/GridTable.h"
#include "app/PanelWiring.h"
#include "app/PanelsPage.h"
#include "media/Radio.h"
#include "panel/PanelSession.h"
#include "simlink/ReadSubscription.h"
#include "ui/DataGridView.h"
#include "ui/DataTable.h"
#include "ui/ElidedComboBox.h"
#include "ui/QtDialogs.h"

namespace {

// The desktop's active-title gradient colour and hot-track text colour, as the layout was drawn.
const QColor kActiveTitle(185, 209, 234);
const QColor kHotTrack(0, 102, 204);

QLabel* make_label(QWidget* parent, const char* name, const char* text, int x, int y) {
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->setObjectName(name);
    l->move(x, y);
    l->adjustSize();
    return l;
}

// The headings above the panes: sunken frame, hot-track text.
QLabel* make_heading(QWidget* parent, const char* name, const char* text, int x, int y) {
    QLabel* l = make_label(parent, name, text, x, y);
    l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, kHotTrack);
    l->setPalette(p);
    l->adjustSize();
    return l;
}

QLineEdit* make_box(QWidget* parent, const char* name, int x, int y, int width,
                    const QColor& background) {
    auto* b = new QLineEdit(parent);
    b->setObjectName(name);
    b->setGeometry(x, y, width, 20);
    b->setReadOnly(true);
    QPalette p = b->palette();
    p.setColor(QPalette::Base, background);
    b->setPalette(p);
    return b;
}

QPushButton* make_button(QWidget* parent, const char* name, const char* text, int x, int y,
                         int width) {
    auto* b = new QPushButton(QString::fromUtf8(text), parent);
    b->setObjectName(name);
    b->setGeometry(x, y, width, 23);
    return b;
}

QComboBox* make_combo(QWidget* parent, const char* name, int x, int y, int width) {
    auto* c = new ElidedComboBox(parent);
    c->setObjectName(name);
    c->setGeometry(x, y, width, 21);
    return c;
}

// ---- tables: Column1 is the non-empty integer key, Column2 the non-empty name ----

DataTable* make_table(QObject* owner, const GridEntry& g) {
    std::vector<DataColumn> columns{{"Column1", ColumnType::Int32, false, true},
                                    {"Column2", ColumnType::Text, false, false}};
    switch (g.list) {
        case GridList::Variables:
            columns.push_back({"Column3", ColumnType::Boolean, false});
            columns.push_back({g.valueProperty, ColumnType::Float64});
            break;
        case GridList::Events:
        case GridList::Phrases:
            columns.push_back({"Value", ColumnType::Float64});
            break;
        case GridList::SettableVars:
        case GridList::SettableEvents:
            columns.push_back({"Column3", ColumnType::Float64, false});
            columns.push_back({"Fire", ColumnType::Float64});
            break;
        case GridList::Sounds:
        case GridList::Stations:
            columns.push_back({"Column3", ColumnType::Boolean, false});
            columns.push_back({"Column4", ColumnType::Float64});
            break;
    }
    return new DataTable(g.tableName, std::move(columns), owner);
}

// ---- grid columns by kind ----

GridColumn id_column(const char* name) {
    return {name, "Id", "Column1", GridColumnKind::Text, GridColumnWidth::Fixed, 50};
}
GridColumn name_column(const char* name, const char* header) {
    return {name, header, "Column2", GridColumnKind::Text, GridColumnWidth::Fill};
}
GridColumn active_column(const char* name) {
    return {name, "Active", "Column3", GridColumnKind::CheckBox, GridColumnWidth::FitHeader};
}
GridColumn value_column(const char* name, const char* property) {
    return {name, "Value", property, GridColumnKind::Text, GridColumnWidth::Fill};
}
GridColumn parameter_column(const char* name) {
    return {name, "Parameter", "Column3", GridColumnKind::Text, GridColumnWidth::Fixed, 61, false};
}
GridColumn action_column(const char* name, const char* header) {
    return {name, header, "Value", GridColumnKind::Button, GridColumnWidth::Fill};
}

std::vector<GridColumn> grid_columns(const GridEntry& g) {
    switch (g.list) {
        case GridList::Variables:
            return {id_column(g.id), name_column(g.name, "Variable"), active_column(g.action),
                    value_column(g.value, g.valueProperty)};
        case GridList::SettableVars:
        case GridList::SettableEvents:
            return {id_column(g.id), name_column(g.name, "Variable"), parameter_column(g.parameter),
                    action_column(g.action, "Fire")};
        case GridList::Events:
            return {id_column(g.id), name_column(g.name, "Variable"),
                    action_column(g.action, "Fire")};
        case GridList::Phrases:
            return {id_column(g.id), name_column(g.name, "Phrase"),
                    action_column(g.action, "Speak")};
        case GridList::Sounds:
            return {id_column(g.id), name_column(g.name, "FileName"),
                    action_column(g.action, "Play")};
        case GridList::Stations:
            return {id_column(g.id), name_column(g.name, "Url"), action_column(g.action, "Play")};
    }
    return {};
}

// Only the settable grids take keystrokes: their Parameter cells.
bool editable(GridList list) {
    return list == GridList::SettableVars || list == GridList::SettableEvents;
}

// One page of a pane, its grid filling it.
QWidget* add_page(QTabWidget* pane, const char* name, const char* caption, DataGridView* grid) {
    auto* page = new QWidget;
    page->setObjectName(name);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->addWidget(grid);
    pane->addTab(page, QString::fromUtf8(caption));
    return page;
}

}  // namespace

void Form1::InitializeComponent() {
    setWindowTitle("Tarnwell");
    resize(1061, 624);
    // The positions are drawn for a font cell of 6 x 13 pixels; the desktop's usual font is
    // larger and wider, and captions would run into the boxes beside them.
    QFont cell = font();
    cell.setPixelSize(11);
    cell.setStretch(QFont::SemiCondensed);
    setFont(cell);
    const QColor tooltip = palette().color(QPalette::ToolTipBase);

    // ---- status block ----
    label9 = make_label(this, "label9", "Tarnwell Version", 33, 31);
    textBox9 = make_box(this, "textBox9", 168, 31, 100, tooltip);
    label1 = make_label(this, "label1", "SimConnect Status", 274, 33);
    textBox2 = make_box(this, "textBox2", 373, 28, 123, kActiveTitle);
    label2 = make_label(this, "label2", "Message", 31, 71);
    textBox4 = make_box(this, "textBox4", 87, 71, 409, kActiveTitle);
    button2 = make_button(this, "button2", "AutoRefresh", 32, 106, 75);
    button1 = make_button(this, "button1", "Pause", 124, 106, 75);
    button3 = make_button(this, "button3", "ReSubscribe", 398, 106, 98);
    label5 = make_heading(this, "label5", "VARIABLES", 228, 124);

    // ---- load buttons and their counts ----
    button4 = make_button(this, "button4", "Load SimVars", 538, 5, 95);
    textBox1 = make_box(this, "textBox1", 639, 7, 39, tooltip);
    button5 = make_button(this, "button5", "Load Simevents", 538, 34, 95);
    textBox5 = make_box(this, "textBox5", 639, 36, 39, tooltip);
    button7 = make_button(this, "button7", "Load SimVoice", 538, 61, 95);
    textBox6 = make_box(this, "textBox6", 639, 61, 39, tooltip);
    button9 = make_button(this, "button9", "Load SimSounds", 538, 89, 95);
    textBox10 = make_box(this, "textBox10", 639, 89, 39, tooltip);
    button11 = make_button(this, "button11", "Load SimRadio", 538, 116, 95);
    textBox11 = make_box(this, "textBox11", 639, 119, 39, tooltip);
    label7 = make_label(this, "label7", "Settable", 693, 15);
    textBox7 = make_box(this, "textBox7", 752, 12, 39, tooltip);
    Settable = make_label(this, "Settable", "Settable", 693, 44);
    textBox8 = make_box(this, "textBox8", 752, 44, 39, tooltip);
    label6 = make_heading(this, "label6", "EVENTS", 752, 124);

    // ---- subscription status, port and voice ----
    label4 = make_label(this, "label4", "Subscription Status", 817, 11);
    textBox3 = make_box(this, "textBox3", 921, 8, 124, kActiveTitle);
    button6 = make_button(this, "button6", "Comm Port", 840, 33, 75);
    comboBox1 = make_combo(this, "comboBox1", 921, 35, 121);
    button8 = make_button(this, "button8", "Voice", 840, 67, 75);
    comboBox2 = make_combo(this, "comboBox2", 921, 69, 121);
    button10 = make_button(this, "button10", "Release Port", 921, 95, 119);

    // ---- the two panes, made before the tables so that their grids are taken down first ----
    tabControl1 = new QTabWidget(this);
    tabControl1->setObjectName("tabControl1");
    tabControl1->setGeometry(12, 142, 504, 486);
    EventsTab = new QTabWidget(this);
    EventsTab->setObjectName("EventsTab");
    EventsTab->setGeometry(522, 146, 523, 482);

    // ---- tables, grids and pages, in page order ----
    for (const GridEntry& g : kGrids) {
        DataTable* table = make_table(this, g);
        this->*g.table = table;
        auto* grid = new DataGridView(g.gridName, grid_columns(g), table, editable(g.list));
        this->*g.grid = grid;
        this->*g.page = add_page(this->*g.pane, g.pageName, g.caption, grid);
        connect(grid, &DataGridView::CellContentClick, this,
                [this, h = g.clicked](int column, int row) { (this->*h)(column, row); });
    }
    tabControl1->setCurrentIndex(0);
    EventsTab->setCurrentIndex(0);

    // ---- non-visual parts ----
    timer1 = new QTimer(this);
    timer1->setObjectName("timer1");
    timer1->setInterval(500);
    timer3 = new QTimer(this);
    timer3->setObjectName("timer3");
    timer3->setInterval(10000);

    serialPort1 = std::make_unique<SerialPort>();
    serialPort1->PortName = "COM7";
    serialPort1->BaudRate = 115200;
    serialPort1->DataReceived = [this] { serialPort1_DataReceived(); };
    serialPort1->PortLost = [this](const std::string& n, const std::string& why) {
        serialPort1_PortLost(n, why);
    };
    serialPort1->PortReopened = [this](const std::string& n) { serialPort1_PortReopened(n); };
    panel_port_ = serialPort1.get();

    radio = std::make_unique<Radio>(SimRadioStations);
    read_subscription_ = std::make_unique<ReadSubscription>(SimRecs);
    panel_wiring_ = std::make_unique<PanelWiring>(*this);
    panel_bytes_ = std::make_unique<panel::SerialBytePort>(*serialPort1);
    panel_ = std::make_unique<panel::PanelSession>(*panel_bytes_, panel::system_clock(),
                                                   panel_wiring_->services());
    // The Panels page, beside the grids; its other panels share the one wiring.
    panelsPage = new PanelsPage(*this, panel_wiring_->services());
    tabControl1->addTab(panelsPage, "Panels");

    dialogs = std::make_unique<QtDialogs>(this);

    // ---- event connections ----
    connect(timer1, &QTimer::timeout, this, &Form1::timer1_Tick_1);
    connect(timer3, &QTimer::timeout, this, &Form1::timer3_Tick);
    const std::pair<QPushButton*, void (Form1::*)()> clicks[] = {
        {button1, &Form1::button1_Click},   {button2, &Form1::button2_Click},
        {button3, &Form1::button3_Click},   {button4, &Form1::button4_Click},
        {button5, &Form1::button5_Click},   {button6, &Form1::button6_Click},
        {button7, &Form1::button7_Click},   {button8, &Form1::button8_Click},
        {button9, &Form1::button9_Click},   {button10, &Form1::button10_Click},
        {button11, &Form1::button11_Click},
    };
    for (const auto& [b, handler] : clicks)
        connect(b, &QPushButton::clicked, this, [this, h = handler] { (this->*h)(); });
    connect(comboBox1, &QComboBox::currentIndexChanged, this,
            [this] { comboBox1_SelectedIndexChanged(); });
    connect(comboBox2, &QComboBox::currentIndexChanged, this,
            [this] { comboBox2_SelectedIndexChanged(); });

    // Created running, as the layout has them; the first show stops timer1.
    timer1->start();
    timer3->start();
}
