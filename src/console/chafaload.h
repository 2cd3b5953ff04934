// libchafa, loaded the first time a picture is drawn or the terminal's kind
// is looked up, so that a run that draws none (the export modes, --help)
// never maps it and GLib: mapping them was most of such a run's start.
#pragma once

#include <chafa.h>

namespace con::chafaload {

// The calls graphics.cpp makes, by their own names.
struct Api {
    decltype(&chafa_set_n_threads) set_n_threads;
    decltype(&chafa_symbol_map_new) symbol_map_new;
    decltype(&chafa_symbol_map_unref) symbol_map_unref;
    decltype(&chafa_symbol_map_add_by_tags) symbol_map_add_by_tags;
    decltype(&chafa_symbol_map_remove_by_tags) symbol_map_remove_by_tags;
    decltype(&chafa_term_db_get_default) term_db_get_default;
    decltype(&chafa_term_db_get_fallback_info) term_db_get_fallback_info;
    decltype(&chafa_term_db_detect) term_db_detect;
    decltype(&chafa_term_info_set_seq) term_info_set_seq;
    decltype(&chafa_term_info_have_seq) term_info_have_seq;
    decltype(&chafa_term_info_unref) term_info_unref;
    decltype(&chafa_canvas_config_new) canvas_config_new;
    decltype(&chafa_canvas_config_unref) canvas_config_unref;
    decltype(&chafa_canvas_config_set_geometry) canvas_config_set_geometry;
    decltype(&chafa_canvas_config_set_color_space) canvas_config_set_color_space;
    decltype(&chafa_canvas_config_set_dither_mode) canvas_config_set_dither_mode;
    decltype(&chafa_canvas_config_set_work_factor) canvas_config_set_work_factor;
    decltype(&chafa_canvas_config_set_bg_color) canvas_config_set_bg_color;
    decltype(&chafa_canvas_config_set_pixel_mode) canvas_config_set_pixel_mode;
    decltype(&chafa_canvas_config_set_canvas_mode) canvas_config_set_canvas_mode;
    decltype(&chafa_canvas_config_set_symbol_map) canvas_config_set_symbol_map;
    decltype(&chafa_canvas_config_set_cell_geometry) canvas_config_set_cell_geometry;
    decltype(&chafa_canvas_new) canvas_new;
    decltype(&chafa_canvas_unref) canvas_unref;
    decltype(&chafa_canvas_draw_all_pixels) canvas_draw_all_pixels;
    decltype(&chafa_canvas_get_char_at) canvas_get_char_at;
    decltype(&chafa_canvas_get_colors_at) canvas_get_colors_at;
    decltype(&chafa_canvas_get_raw_colors_at) canvas_get_raw_colors_at;
    decltype(&chafa_canvas_print) canvas_print;
    decltype(&g_string_free) string_free;  // GLib's, which chafa brings
};

// The library's calls, loaded on the first call; null, for the rest of the
// run, where it or one of its calls cannot be found.
const Api* api();

// Why api() is null, in a few words; "" while it is not.
const char* failure();

}  // namespace con::chafaload
