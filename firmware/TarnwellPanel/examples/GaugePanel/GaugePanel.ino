// Gauge panel: the airspeed on an X27.168 gauge stepper, the engine RPM on a hobby servo and,
// as figures, on a 4-digit TM1637 display.
// Lists: examples/GaugePanel/variables.txt in Tarnwell's folder.
//
// Wiring (Uno, Nano or Mega; the same pin numbers on each):
//   D4, D5, D6, D7  X27.168 pins 1, 2, 3, 4 (straight from the pins: it draws about 20 mA)
//   D9              servo signal (its power from 5 V and GND, not from a pin)
//   D11, D12        TM1637 CLK, DIO
// At start the airspeed needle turns back against its stop to find zero (about 3 s).
// Airspeed 0 to 200 knots over the stepper's 315 degrees; RPM 0 to 3000 over the servo's
// 1.0 to 2.0 ms pulses.

#include <TarnwellPanel.h>

const uint8_t kAirspeed = 0, kRpm = 1;  // examples/GaugePanel/variables.txt

TarnwellPanel panel(Serial);
TarnwellStepper airspeed(panel, 4, 5, 6, 7, kAirspeed, 0, 200);
TarnwellServo rpm(panel, 9, kRpm, 0, 3000, 1000, 2000);
TarnwellTm1637 rpmDigits(panel, 11, 12, 4);
TarnwellDigits rpmFigures(panel, rpmDigits, kRpm, 0, 4);

void setup() {
    Serial.begin(tarnwell::kBaudRate);
    panel.begin();
}

void loop() {
    panel.update();
}
