#pragma once

// The resource number of the reader's icon, in velmora.rc and for the window
// that carries the task-bar button.
#define VELMORA_READER_ICON 1
