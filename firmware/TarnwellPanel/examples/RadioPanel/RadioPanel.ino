// Radio panel: buttons step the COM 1 frequency by 25 kHz or 1 MHz; the new frequency goes to
// the simulator with COM_RADIO_SET (a BCD16 event: Tarnwell packs the number for it) and the
// active frequency, read back by poll, is shown on a log port.
// Lists: examples/RadioPanel/ in Tarnwell's folder.
//
// Wiring (Uno, Nano or Mega):
//   D2  push button to GND   25 kHz up
//   D3  push button to GND   25 kHz down
//   D4  push button to GND   1 MHz up
//   D5  push button to GND   1 MHz down
//   D13 the board's LED      lit while the read-back frequency is the one tuned
// Log: on a Mega, Serial1 (TX1 = pin 18) at 9600 baud prints "COM1 122.800" on every change;
// read it with a USB-serial adapter. Serial itself is the link to Tarnwell and carries nothing
// else.

#include <TarnwellPanel.h>

const uint8_t kComActive = 0;  // variable 0: COM ACTIVE FREQUENCY:1 in MHz
const uint8_t kComSet = 0;     // event 0: COM_RADIO_SET, parameter in MHz

const uint8_t kButtonPins[4] = {2, 3, 4, 5};
const long kStepsKhz[4] = {25, -25, 1000, -1000};
const uint8_t kTunedLed = 13;

const long kBandLowKhz = 118000, kBandHighKhz = 136975;

TarnwellPanel panel(Serial);

long tunedKhz = 0;     // what the buttons tuned; 0 until the first read-back
unsigned long steppedAt = 0;
long shownKhz = -1;    // the read-back last printed
bool wasDown[4] = {false, false, false, false};
unsigned long changedAt[4] = {0, 0, 0, 0};

// The simulator keeps hundredths of MHz (122.825 arrives as 122.82): round to the 25 kHz grid.
long toGrid(float mhz) {
    const long khz = static_cast<long>(mhz * 1000.0f + 0.5f);
    return (khz + 12) / 25 * 25;
}

long wrapBand(long khz) {
    const long span = kBandHighKhz - kBandLowKhz + 25;
    while (khz < kBandLowKhz)
        khz += span;
    while (khz > kBandHighKhz)
        khz -= span;
    return khz;
}

void setup() {
    Serial.begin(tarnwell::kBaudRate);
#if defined(HAVE_HWSERIAL1)
    Serial1.begin(9600);
#endif
    for (uint8_t pin : kButtonPins)
        pinMode(pin, INPUT_PULLUP);
    pinMode(kTunedLed, OUTPUT);
}

void loop() {
    for (uint8_t b = 0; b < 4; ++b) {
        const bool down = digitalRead(kButtonPins[b]) == LOW;
        if (down == wasDown[b] || millis() - changedAt[b] < 20)
            continue;  // unchanged, or still bouncing
        wasDown[b] = down;
        changedAt[b] = millis();
        if (down && tunedKhz != 0) {
            tunedKhz = wrapBand(tunedKhz + kStepsKhz[b]);
            // Sent in hundredths of a MHz: a whole number is exact in a float and Tarnwell packs
            // it digit for digit (122.825 goes as 12282, which a radio reads as 122.82).
            panel.fireEvent(kComSet, static_cast<float>(tunedKhz / 10));
            steppedAt = millis();
        }
    }

    const TarnwellReading r = panel.poll(kComActive);
    if (!r.answered || r.value < 100)
        return;  // no reply, or Tarnwell has no value yet
    const long activeKhz = toGrid(r.value);
    // Start from where the radio stands, and follow it when it was tuned elsewhere.
    if (tunedKhz == 0 || (activeKhz != tunedKhz && millis() - steppedAt > 2000))
        tunedKhz = activeKhz;
    digitalWrite(kTunedLed, activeKhz == tunedKhz ? HIGH : LOW);
    if (activeKhz != shownKhz) {
        shownKhz = activeKhz;
#if defined(HAVE_HWSERIAL1)
        Serial1.print(F("COM1 "));
        Serial1.println(activeKhz / 1000.0, 3);
#endif
    }
}
