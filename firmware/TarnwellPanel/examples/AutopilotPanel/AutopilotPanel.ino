// Autopilot panel: heading, altitude and vertical speed encoders with push buttons (HDG, ALT
// and VS hold), AP and NAV buttons, the targets on a 16x2 LCD with an I2C backpack, and the five
// mode lights through a 74HC595.
// Lists: examples/AutopilotPanel/ (variables.txt, events.txt) in Tarnwell's folder.
//
// Wiring (Uno or Nano; on a Mega the LCD's SDA and SCL go to pins 20 and 21):
//   D2, D3   heading encoder A, B (common to GND); its push button on D8
//   D4, D5   altitude encoder A, B; its push button on D9
//   D6, D7   vertical speed encoder A, B; its push button on D10
//   D11      AP button, D12 NAV button (all buttons to GND)
//   A0, A1, A2  74HC595 SER, SRCLK, RCLK (OE to GND, SRCLR to 5 V); QA AP, QB HDG, QC NAV,
//               QD ALT, QE VS: each an LED with 220 ohm to GND
//   A4, A5   LCD backpack SDA, SCL (PCF8574 at 0x27)
// The LCD:   HDG 270 VS  -500
//            ALT  8500

#include <TarnwellPanel.h>

// Positions in examples/AutopilotPanel/variables.txt and events.txt.
const uint8_t kHeadingBug = 0, kAltitudeTarget = 1, kVsTarget = 2, kApOn = 3, kHdgOn = 4,
              kNavOn = 5, kAltOn = 6, kVsOn = 7;
const uint8_t kHdgInc = 0, kHdgDec = 1, kAltInc = 2, kAltDec = 3, kVsInc = 4, kVsDec = 5,
              kHdgHold = 6, kAltHold = 7, kVsHold = 8, kApMaster = 9, kNavHold = 10;

TarnwellPanel panel(Serial);
TarnwellEncoder heading(panel, 2, 3, kHdgInc, kHdgDec);
TarnwellEncoder altitude(panel, 4, 5, kAltInc, kAltDec);
TarnwellEncoder verticalSpeed(panel, 6, 7, kVsInc, kVsDec);
TarnwellButton hdgButton(panel, 8, kHdgHold);
TarnwellButton altButton(panel, 9, kAltHold);
TarnwellButton vsButton(panel, 10, kVsHold);
TarnwellButton apButton(panel, 11, kApMaster);
TarnwellButton navButton(panel, 12, kNavHold);

TarnwellShiftOut lights(panel, A0, A1, A2, 1);
TarnwellLed apLight(panel, lights, 0, kApOn);
TarnwellLed hdgLight(panel, lights, 1, kHdgOn);
TarnwellLed navLight(panel, lights, 2, kNavOn);
TarnwellLed altLight(panel, lights, 3, kAltOn);
TarnwellLed vsLight(panel, lights, 4, kVsOn);

TarnwellLcdI2c lcd(panel, 0x27, 16, 2);
TarnwellLcdField hdgField(panel, lcd, kHeadingBug, 0, 4, 3);
TarnwellLcdField vsField(panel, lcd, kVsTarget, 0, 11, 5);
TarnwellLcdField altField(panel, lcd, kAltitudeTarget, 1, 4, 5);

void setup() {
    Serial.begin(tarnwell::kBaudRate);
    // Turned fast (a detent within 40 ms of the last), the heading moves 5 degrees a detent.
    heading.accelerate(40, 5);
    lcd.print(0, 0, "HDG");
    lcd.print(0, 8, "VS");
    lcd.print(1, 0, "ALT");
    panel.begin();
}

void loop() {
    panel.update();
}
