// Radio stack (COM 1): active and standby frequencies on two 8-digit MAX7219 displays, a pair
// of encoders for the kHz (25 kHz a detent) and the MHz, and a swap button.
// Lists: examples/RadioStack/ (variables.txt, events.txt) in Tarnwell's folder.
//
// Wiring (Uno, Nano or Mega; the same pin numbers on each):
//   D2, D3  kHz encoder A, B (common to GND)
//   D4, D5  MHz encoder A, B (common to GND)
//   D6      swap button to GND
//   D8      MAX7219 DIN (of the active display; its DOUT goes on to the standby's DIN)
//   D9      MAX7219 CLK (both)
//   D10     MAX7219 LOAD/CS (both)
// The displays show what the simulator reports, e.g. "122.800" in their six right-hand digits.

#include <TarnwellPanel.h>

// Positions in examples/RadioStack/variables.txt and events.txt.
const uint8_t kComActive = 0, kComStandby = 1;
const uint8_t kKhzUp = 0, kKhzDown = 1, kMhzUp = 2, kMhzDown = 3, kSwap = 4;

TarnwellPanel panel(Serial);
TarnwellEncoder khz(panel, 2, 3, kKhzUp, kKhzDown);
TarnwellEncoder mhz(panel, 4, 5, kMhzUp, kMhzDown);
TarnwellButton swap(panel, 6, kSwap);
TarnwellMax7219 displays(panel, 8, 9, 10, 2);
// Polls bring hundredths (122.825 arrives as 122.82): put them back on the 25 kHz grid.
TarnwellDigits active(panel, displays, kComActive, 2, 6, 3, 0.025f);
TarnwellDigits standby(panel, displays, kComStandby, 10, 6, 3, 0.025f);

void setup() {
    Serial.begin(tarnwell::kBaudRate);
    panel.begin();
}

void loop() {
    panel.update();
}
