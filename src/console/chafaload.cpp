/*
 * Resolves libchafa's functions by name at run time and keeps the pointers in one shared State.
 * The first api() call runs load(), which fills the table through find(); the first step to fail
 * leaves its reason for failure() to return. Nothing here takes a lock, so that first call must
 * not overlap another from a second thread.
 */
#include "console/chafaload.h"

#include <dlfcn.h>

#include <string>

namespace con::chafaload {

namespace {

// The name the runtime package (Debian's libchafa0) installs.
constexpr const char* Library = "libchafa.so.0";

// Tried and Ok are separate so that a failed load is told apart from one not yet attempted.
struct Loaded {
    bool Tried = false;
    bool Ok = false;
    // Partly filled when a later name is missing, so it is handed out only when Ok is set.
    Api Calls{};
    std::string Failure;
};
Loaded State;

// F comes from the Api field, so the cast takes the type chafa's header declares. Nothing checks
// that the name and the field belong together.
template <typename F>
bool find(void* handle, const char* name, F& call) {
    call = reinterpret_cast<F>(dlsym(handle, name));
    if (call) return true;
    State.Failure = std::string(Library) + " has no " + name;
    return false;
}

// RTLD_NOW makes an unresolved function of the library fail here instead of at its first use.
bool load() {
    // Kept for the run: chafa's state lives as long as the program.
    void* h = dlopen(Library, RTLD_NOW | RTLD_LOCAL);
    if (!h) {  // dlerror's words are longer than a screen's line
        State.Failure = std::string(Library) + " could not be loaded";
        return false;
    }
    Api& a = State.Calls;
    // The chain stops at the first missing name, so Failure names that one. g_string_free is found
    // through the same handle because dlsym also searches the library's dependencies.
    return find(h, "chafa_set_n_threads", a.set_n_threads) && find(h, "chafa_symbol_map_new", a.symbol_map_new) &&
           find(h, "chafa_symbol_map_unref", a.symbol_map_unref) &&
           find(h, "chafa_symbol_map_add_by_tags", a.symbol_map_add_by_tags) &&
           find(h, "chafa_symbol_map_remove_by_tags", a.symbol_map_remove_by_tags) &&
           find(h, "chafa_term_db_get_default", a.term_db_get_default) &&
           find(h, "chafa_term_db_get_fallback_info", a.term_db_get_fallback_info) &&
           find(h, "chafa_term_db_detect", a.term_db_detect) &&
           find(h, "chafa_term_info_set_seq", a.term_info_set_seq) &&
           find(h, "chafa_term_info_have_seq", a.term_info_have_seq) &&
           find(h, "chafa_term_info_unref", a.term_info_unref) &&
           find(h, "chafa_canvas_config_new", a.canvas_config_new) &&
           find(h, "chafa_canvas_config_unref", a.canvas_config_unref) &&
           find(h, "chafa_canvas_config_set_geometry", a.canvas_config_set_geometry) &&
           find(h, "chafa_canvas_config_set_color_space", a.canvas_config_set_color_space) &&
           find(h, "chafa_canvas_config_set_dither_mode", a.canvas_config_set_dither_mode) &&
           find(h, "chafa_canvas_config_set_work_factor", a.canvas_config_set_work_factor) &&
           find(h, "chafa_canvas_config_set_bg_color", a.canvas_config_set_bg_color) &&
           find(h, "chafa_canvas_config_set_pixel_mode", a.canvas_config_set_pixel_mode) &&
           find(h, "chafa_canvas_config_set_canvas_mode", a.canvas_config_set_canvas_mode) &&
           find(h, "chafa_canvas_config_set_symbol_map", a.canvas_config_set_symbol_map) &&
           find(h, "chafa_canvas_config_set_cell_geometry", a.canvas_config_set_cell_geometry) &&
           find(h, "chafa_canvas_new", a.canvas_new) && find(h, "chafa_canvas_unref", a.canvas_unref) &&
           find(h, "chafa_canvas_draw_all_pixels", a.canvas_draw_all_pixels) &&
           find(h, "chafa_canvas_get_char_at", a.canvas_get_char_at) &&
           find(h, "chafa_canvas_get_colors_at", a.canvas_get_colors_at) &&
           find(h, "chafa_canvas_get_raw_colors_at", a.canvas_get_raw_colors_at) &&
           find(h, "chafa_canvas_print", a.canvas_print) && find(h, "g_string_free", a.string_free);
}

}  // namespace

const Api* api() {
    if (!State.Tried) {
        // Set before the outcome is known, so a failure is not retried.
        State.Tried = true;
        State.Ok = load();
        // One thread: no worker threads to take signals, and a card's
        // picture is a few hundred cells.
        if (State.Ok) State.Calls.set_n_threads(1);
    }
    return State.Ok ? &State.Calls : nullptr;
}

// Also empty before the first api() call, so an empty text alone does not prove the library
// loaded.
const char* failure() { return State.Failure.c_str(); }

}  // namespace con::chafaload
