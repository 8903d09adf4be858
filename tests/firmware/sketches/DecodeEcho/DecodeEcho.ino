// Reads value words (low byte first) and answers each with the four bytes of its decoded
// float, so that the tests can hold the board's reading against the program's.
#include <TarnwellPanel.h>

void setup() {
    Serial.begin(tarnwell::kBaudRate);
}

void loop() {
    if (Serial.available() < 2)
        return;
    const uint8_t low = Serial.read();
    const uint8_t high = Serial.read();
    const float v = tarnwell::decode(static_cast<uint16_t>(low | high << 8));
    uint8_t out[4];
    memcpy(out, &v, sizeof out);
    Serial.write(out, sizeof out);
}
