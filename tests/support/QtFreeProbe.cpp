// Built by a test against every Qt-free library: with TARNWELL_PROBE_QT_INCLUDE it must fail to
// compile, since none of those libraries may hand out Qt's include path.
#ifdef TARNWELL_PROBE_QT_INCLUDE
#include <QString>
#endif

int main() {
    return 0;
}
