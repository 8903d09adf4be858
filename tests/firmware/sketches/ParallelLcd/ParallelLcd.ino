// A 20x4 LCD on six pins showing the autopilot's targets on its third and fourth rows (the rows
// whose addresses follow the first two's), for the board tests of the parallel interface.
// Lists: examples/AutopilotPanel/variables.txt. Wiring: RS D22, E D23, D4-D7 on D24-D27 (Mega).
#include <TarnwellPanel.h>

TarnwellPanel panel(Serial);
TarnwellLcdParallel lcd(panel, 22, 23, 24, 25, 26, 27, 20, 4);
TarnwellLcdField heading(panel, lcd, 0, 2, 4, 3);
TarnwellLcdField altitude(panel, lcd, 1, 2, 13, 6);
TarnwellLcdField verticalSpeed(panel, lcd, 2, 3, 4, 6);

void setup() {
    Serial.begin(tarnwell::kBaudRate);
    lcd.print(0, 0, "Tarnwell 20x4");
    lcd.print(2, 0, "HDG");
    lcd.print(2, 9, "ALT");
    lcd.print(3, 0, "VS");
    panel.begin();
}

void loop() {
    panel.update();
}
