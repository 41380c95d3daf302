#pragma once

// A file of the JSON room as it must never be: it reaches for Qt and for the file layer.

#include "store/error.h"
#include "store/files/platform.h"

#include <QString>
#include <string>
