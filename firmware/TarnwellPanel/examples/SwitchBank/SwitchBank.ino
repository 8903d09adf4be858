// Switch bank: 16 toggle switches through two 74HC165 shift registers, three pins for all of
// them. Each switch sends its _ON event when closed and its _OFF event when opened, and its
// position once at start, so the simulator follows the panel.
// Lists: examples/SwitchBank/events.txt in Tarnwell's folder.
//
// Wiring (Uno, Nano or Mega; the same pin numbers on each):
//   D8   QH of the first 74HC165 (its SER from the second's QH; the second's SER to GND)
//   D9   CLK of both (CLK INH to GND)
//   D10  SH/LD of both
//   Inputs A-H of the first chip: switches 1-8, of the second: switches 9-16, each switch to
//   GND with a 10 k pull-up to 5 V.
// Switches 1-16: nav, beacon, landing, taxi, strobe and panel lights, battery, alternator,
// pitot heat, anti-ice, autopilot, altitude hold, heading hold, airspeed hold,
// gear down, pause.

#include <TarnwellPanel.h>

TarnwellPanel panel(Serial);
TarnwellShiftIn chain(panel, 8, 9, 10, 2);

// Switch k (0 to 15) is input k of the chain; its events are 2k (on) and 2k + 1 (off).
TarnwellToggle switches[16] = {
    {panel, chain, 0, 0, 1},    {panel, chain, 1, 2, 3},    {panel, chain, 2, 4, 5},
    {panel, chain, 3, 6, 7},    {panel, chain, 4, 8, 9},    {panel, chain, 5, 10, 11},
    {panel, chain, 6, 12, 13},  {panel, chain, 7, 14, 15},  {panel, chain, 8, 16, 17},
    {panel, chain, 9, 18, 19},  {panel, chain, 10, 20, 21}, {panel, chain, 11, 22, 23},
    {panel, chain, 12, 24, 25}, {panel, chain, 13, 26, 27}, {panel, chain, 14, 28, 29},
    {panel, chain, 15, 30, 31},
};

void setup() {
    Serial.begin(tarnwell::kBaudRate);
    panel.begin();
}

void loop() {
    panel.update();
}
