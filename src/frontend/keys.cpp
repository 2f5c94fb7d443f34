// Key id tables: display names, matrix places and typing codes.
#include "frontend/keys.h"

const char *const cpc_key_names[CPC_KEY_COUNT] = {};
const uint32_t key_matrix_table[CPC_KEY_COUNT] = {};
const char *const button_slot_names[BUTTON_SLOT_COUNT] = {};

int char_to_key_id(int) {
    return -1;
}
