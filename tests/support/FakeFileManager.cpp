#include "FakeFileManager.h"
