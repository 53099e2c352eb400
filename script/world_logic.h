// The per-frame world logic: groups, actions, triggers, emitters, effect objects.
#pragma once

void UpdateWorldLogic();
