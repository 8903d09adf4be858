#pragma once
// Every device class of the library; TarnwellPanel.h includes this.
#include "TarnwellDisplays.h"
#include "TarnwellInputs.h"
#include "TarnwellOutputs.h"
