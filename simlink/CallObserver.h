#pragma once
// One pointer through which a test watches the client functions: it sees each call's name and
// arguments, may refuse it, and sees its result. Null in the program, where a call then costs one
// atomic load; the recorder and fault rules that implement it live in simlink/testing/.

#include <cstddef>
#include <cstdint>
#include <span>

#include "simlink/SimConnect.h"

namespace simlink {

// One argument of a client call as the observer reads it.
struct CallArg {
    enum class Kind { Number, Real, Text, Pointer, Bytes };
    Kind kind = Kind::Number;
    uint32_t number = 0;
    double real = 0;
    const void* data = nullptr;  // Text (null or terminated), Pointer, Bytes
    size_t size = 0;             // Bytes

    static CallArg of_number(uint32_t v) { return {Kind::Number, v, 0, nullptr, 0}; }
    static CallArg of_real(double v) { return {Kind::Real, 0, v, nullptr, 0}; }
    static CallArg of_text(const char* s) { return {Kind::Text, 0, 0, s, 0}; }
    static CallArg of_pointer(const void* p) { return {Kind::Pointer, 0, 0, p, 0}; }
    static CallArg of_bytes(const void* p, size_t n) { return {Kind::Bytes, 0, 0, p, n}; }
};

// Makes the call it stands for; the observer runs it at most once.
class CallBody {
public:
    virtual HRESULT run() = 0;

protected:
    ~CallBody() = default;
};

class CallObserver {
public:
    // Runs one call: returns E_FAIL without running it to refuse it, else body.run()'s result.
    // Called from any thread, with no lock of the client layer held.
    virtual HRESULT observe(const char* fn, bool empty_handle, std::span<const CallArg> args,
                            CallBody& body) = 0;

protected:
    ~CallObserver() = default;
};

// Installs the observer every later call goes through; nullptr removes it.
void set_call_observer(CallObserver* observer);

}  // namespace simlink
