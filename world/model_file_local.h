// What only the world folder itself uses of the model files.
#pragma once

#include <cstdint>

#include "world/model_file.h"

// Frees the arrays and the record; null is ignored. A model still in use stops the program
// with "DEBUG: Error releasing model!".
void ReleaseModel(Model* model);
// Lower-cases `name` and each object's name in place; the first equal object, -1 none.
int32_t FindModelObject(Model& model, char* name);
