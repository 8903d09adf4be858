#include "simlink/Handles.h"

HANDLE hSimConnect = nullptr;
HWND windowhandle = nullptr;
