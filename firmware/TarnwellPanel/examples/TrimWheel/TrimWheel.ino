// Trim wheel: a potentiometer sets the elevator trim, and an LED shows when the trim the
// simulator reports is near neutral (take-off trim).
// Lists: examples/TrimWheel/variables.txt in Tarnwell's folder (its one line is settable).
//
// Wiring (Uno, Nano or Mega; the same pin numbers on each):
//   A0  potentiometer wiper (10 k; its ends to 5 V and GND): full nose down to full nose up
//   D5  LED + 220 ohm to GND   lit while the trim is within 1 degree of neutral

#include <TarnwellPanel.h>

const uint8_t kTrim = 0;     // variable 0: ELEVATOR TRIM POSITION, degrees
const uint8_t kSetTrim = 0;  // settable variable 0: the same line, marked settable

TarnwellPanel panel(Serial);
// -20 to +20 degrees over the wheel's travel; a new value once it moved 4 counts of 1023.
TarnwellAnalog wheel(panel, A0, TarnwellAnalog::SetVariable, kSetTrim, -20, 20, 4);
TarnwellLed neutral(panel, 5, kTrim, TarnwellWhen::Between, -1, 1);

void setup() {
    Serial.begin(tarnwell::kBaudRate);
    panel.begin();
}

void loop() {
    panel.update();
}
