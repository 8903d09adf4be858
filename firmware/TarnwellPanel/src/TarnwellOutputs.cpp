#include "TarnwellOutputs.h"

#include "TarnwellPanel.h"

TarnwellShiftOut::TarnwellShiftOut(TarnwellPanel& panel, uint8_t dataPin, uint8_t clockPin,
                                   uint8_t latchPin, uint8_t chips)
    : TarnwellDevice(panel),
      data_(dataPin),
      clock_(clockPin),
      latch_(latchPin),
      chips_(chips > kMaxChips ? kMaxChips : chips) {}

void TarnwellShiftOut::begin() {
    pinMode(data_, OUTPUT);
    pinMode(clock_, OUTPUT);
    pinMode(latch_, OUTPUT);
    write();
}

void TarnwellShiftOut::set(uint8_t bit, bool on) {
    if (bit / 8 >= chips_ || get(bit) == on)
        return;
    bits_[bit / 8] = static_cast<uint8_t>(bits_[bit / 8] ^ (1u << (bit % 8)));
    dirty_ = true;
}

// The farthest chip's QH goes first; the latch's rising edge shows them all at once.
void TarnwellShiftOut::write() {
    digitalWrite(latch_, LOW);
    for (int8_t c = static_cast<int8_t>(chips_ - 1); c >= 0; --c)
        shiftOut(data_, clock_, MSBFIRST, bits_[c]);
    digitalWrite(latch_, HIGH);
    dirty_ = false;
}

void TarnwellShiftOut::refresh() {
    if (dirty_)
        write();
}

TarnwellLed::TarnwellLed(TarnwellPanel& panel, uint8_t pin, uint8_t variable, TarnwellWhen when,
                         float a, float b)
    : TarnwellDevice(panel, variable), chain_(nullptr), pin_(pin) {
    condition_.when = when;
    condition_.a = a;
    condition_.b = b;
}

TarnwellLed::TarnwellLed(TarnwellPanel& panel, TarnwellShiftOut& chain, uint8_t bit,
                         uint8_t variable, TarnwellWhen when, float a, float b)
    : TarnwellLed(panel, bit, variable, when, a, b) {
    chain_ = &chain;
}

void TarnwellLed::begin() {
    if (!chain_) {
        pinMode(pin_, OUTPUT);
        digitalWrite(pin_, LOW);
    }
}

void TarnwellLed::value(float v) {
    lit_ = condition_.holds(v);
    if (chain_)
        chain_->set(pin_, lit_);
    else
        digitalWrite(pin_, lit_ ? HIGH : LOW);
}

namespace {

// The X27.168's six partial steps: pin levels 1 to 4 (bit 0 = pin 1); one step forwards turns
// the needle clockwise by 1/3 degree.
const uint8_t kPhases[6] = {0x9, 0x1, 0x7, 0x6, 0xE, 0x8};

}  // namespace

TarnwellStepper::TarnwellStepper(TarnwellPanel& panel, uint8_t pin1, uint8_t pin2, uint8_t pin3,
                                 uint8_t pin4, uint8_t variable, float lo, float hi, int16_t steps)
    : TarnwellDevice(panel, variable),
      pins_{pin1, pin2, pin3, pin4},
      lo_(lo),
      hi_(hi),
      steps_(steps) {}

void TarnwellStepper::drive(uint8_t phase) {
    for (uint8_t i = 0; i < 4; ++i)
        digitalWrite(pins_[i], (kPhases[phase] >> i) & 1u ? HIGH : LOW);
}

// Zeroing: from wherever the needle stands, a full sweep and a little more back, slowly, ends
// against the stop.
void TarnwellStepper::begin() {
    for (uint8_t p : pins_)
        pinMode(p, OUTPUT);
    drive(phase_);
    fullSpeed_ = motion_.maxSpeed;
    motion_.maxSpeed = 300;
    motion_.position = static_cast<int16_t>(steps_ + steps_ / 16);
    motion_.target = 0;
    zeroing_ = true;
}

void TarnwellStepper::scan(uint32_t nowUs) {
    const int8_t s = motion_.update(nowUs);
    if (s != 0) {
        phase_ = static_cast<uint8_t>((phase_ + (s > 0 ? 1 : 5)) % 6);
        drive(phase_);
    }
    if (zeroing_ && !motion_.moving() && motion_.position == 0) {
        zeroing_ = false;
        motion_.maxSpeed = fullSpeed_;
        if (panel_.known(variable()))
            motion_.target = static_cast<int16_t>(lastTarget_);
    }
}

void TarnwellStepper::value(float v) {
    lastTarget_ = static_cast<int16_t>(tarnwell::mapClamped(v, lo_, hi_, 0, steps_) + 0.5f);
    if (!zeroing_)
        motion_.target = lastTarget_;
}

// Servos: Timer1 counts half microseconds; its compare interrupt ends one servo's pulse and
// starts the next one's, then waits for the 20 ms frame to end.
namespace {

struct ServoSlot {
    volatile uint8_t* port;
    uint8_t mask;
    volatile uint16_t ticks;
};
ServoSlot servos[TarnwellServo::kMaxServos];
uint8_t servoCount = 0;
volatile int8_t servoNow = -1;           // the servo whose pulse runs, -1 between frames
constexpr uint16_t kFrameTicks = 40000;  // 20 ms

void startServoTimer() {
    noInterrupts();
    TCCR1A = 0;
    TCCR1B = _BV(CS11);  // clock / 8: 0.5 us
    TCNT1 = 0;
    OCR1A = 100;
    TIFR1 = _BV(OCF1A);
    TIMSK1 |= _BV(OCIE1A);
    interrupts();
}

}  // namespace

ISR(TIMER1_COMPA_vect) {
    if (servoNow >= 0)
        *servos[servoNow].port &= static_cast<uint8_t>(~servos[servoNow].mask);
    else
        TCNT1 = 0;  // a new frame
    ++servoNow;
    if (servoNow < static_cast<int8_t>(servoCount)) {
        *servos[servoNow].port |= servos[servoNow].mask;
        OCR1A = static_cast<uint16_t>(TCNT1 + servos[servoNow].ticks);
        return;
    }
    const uint16_t now = TCNT1;
    OCR1A = now + 8 < kFrameTicks ? kFrameTicks : static_cast<uint16_t>(now + 8);
    servoNow = -1;
}

TarnwellServo::TarnwellServo(TarnwellPanel& panel, uint8_t pin, uint8_t variable, float lo,
                             float hi, uint16_t minUs, uint16_t maxUs)
    : TarnwellDevice(panel, variable),
      pin_(pin),
      slot_(kTarnwellNone),
      lo_(lo),
      hi_(hi),
      minUs_(minUs),
      maxUs_(maxUs),
      pulseUs_(minUs) {}

void TarnwellServo::begin() {
    if (servoCount >= kMaxServos)
        return;
    pinMode(pin_, OUTPUT);
    digitalWrite(pin_, LOW);
    slot_ = servoCount;
    servos[slot_].port = portOutputRegister(digitalPinToPort(pin_));
    servos[slot_].mask = digitalPinToBitMask(pin_);
    write(pulseUs_);
    if (servoCount++ == 0)
        startServoTimer();
}

void TarnwellServo::write(uint16_t us) {
    pulseUs_ = us;
    if (slot_ == kTarnwellNone)
        return;
    // Less the interrupt's own time between the two edges (the falling one waits for the
    // interrupt's entry, the rising one does not): 72 cycles, 4.5 us.
    const uint16_t ticks = us > 10 ? static_cast<uint16_t>(us * 2 - 9) : 2;
    noInterrupts();
    servos[slot_].ticks = ticks;
    interrupts();
}

void TarnwellServo::value(float v) {
    write(static_cast<uint16_t>(tarnwell::mapClamped(v, lo_, hi_, minUs_, maxUs_) + 0.5f));
}
