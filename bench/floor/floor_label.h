/* What a customer label needs at the least: the customer's row from SQLite,
 * its texts drawn with cairo's own text calls in the fonts the templates
 * name, and its code as a Code 128 (zint) painted as one 1-bit image mask.
 * Shared by the two floor programs; positions in twips as the templates give
 * them (20 to a point). */
#ifndef TARVONEL_FLOOR_LABEL_H
#define TARVONEL_FLOOR_LABEL_H

#include <cairo-pdf.h>
#include <cairo.h>
#include <malloc.h>
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zint.h>

#define TW(v) ((v) / 20.0)

struct field {
  int column; /* of the query: Nome, Morada, CodigoPostal, Localidade, Pais, Cliente */
  double x, y, width, height;
  const char* family;
  double size;
  int bold, centred;
  cairo_scaled_font_t* font; /* made once, by load_fonts */
};

struct label_layout {
  struct field fields[6];
  double barcode_x, barcode_y, barcode_width, barcode_height;
};

static const char kQuery[] =
    "SELECT Nome, Morada, CodigoPostal, Localidade, Pais, Cliente FROM Clientes";

static void fail(const char* what) {
  fprintf(stderr, "floor: %s\n", what);
  exit(1);
}

/* cairo compresses each stream (1000 barcode masks on a sheet) with a zlib
 * state of some 270 KB: without this glibc gives the heap back after each one
 * and takes it again, a third of the floor's time spent in brk. */
static void keep_heap(void) { mallopt(M_TRIM_THRESHOLD, 64 << 20); }

/* Each field's font found by fontconfig and scaled once, not per text. */
static void load_fonts(struct label_layout* l) {
  cairo_matrix_t size, identity;
  cairo_matrix_init_identity(&identity);
  cairo_font_options_t* options = cairo_font_options_create();
  for (int i = 0; i < 6; ++i) {
    struct field* f = &l->fields[i];
    cairo_font_face_t* face = cairo_toy_font_face_create(
        f->family, CAIRO_FONT_SLANT_NORMAL, f->bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_matrix_init_scale(&size, f->size, f->size);
    f->font = cairo_scaled_font_create(face, &size, &identity, options);
    if (cairo_scaled_font_status(f->font) != CAIRO_STATUS_SUCCESS) fail("font");
    cairo_font_face_destroy(face);
  }
  cairo_font_options_destroy(options);
}

static void draw_text(cairo_t* cr, double ox, double oy, const struct field* f, const char* text) {
  cairo_set_scaled_font(cr, f->font);
  double x = ox + TW(f->x);
  if (f->centred) {
    cairo_text_extents_t e;
    cairo_scaled_font_text_extents(f->font, text, &e);
    x += (TW(f->width) - e.x_advance) / 2;
  }
  cairo_move_to(cr, x, oy + TW(f->y) + f->size);
  cairo_show_text(cr, text);
}

/* The code's modules, one bit each, stretched over the box less its quiet
 * zones (ten modules each side). */
static void draw_code128(cairo_t* cr, double ox, double oy, const struct label_layout* l, const char* code) {
  struct zint_symbol* symbol = ZBarcode_Create();
  symbol->symbology = BARCODE_CODE128;
  if (ZBarcode_Encode(symbol, (const unsigned char*)code, (int)strlen(code)) >= ZINT_ERROR) fail("zint");
  const int modules = symbol->width;
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A1, modules, 1);
  cairo_surface_flush(mask);
  unsigned char* data = cairo_image_surface_get_data(mask);
  for (int i = 0; i < modules; ++i)
    if ((symbol->encoded_data[0][i >> 3] >> (i & 7)) & 1) data[i / 8] |= (unsigned char)(1u << (i % 8));
  cairo_surface_mark_dirty(mask);
  const double module = TW(l->barcode_width) / (modules + 20);
  cairo_save(cr);
  cairo_translate(cr, ox + TW(l->barcode_x) + 10 * module, oy + TW(l->barcode_y));
  cairo_scale(cr, module, TW(l->barcode_height));
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(mask);
  cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
  cairo_mask(cr, pattern);
  cairo_pattern_destroy(pattern);
  cairo_restore(cr);
  cairo_surface_destroy(mask);
  ZBarcode_Delete(symbol);
}

static void draw_label(cairo_t* cr, double ox, double oy, const struct label_layout* l, sqlite3_stmt* row) {
  for (int i = 0; i < 6; ++i) {
    const unsigned char* text = sqlite3_column_text(row, l->fields[i].column);
    if (text) draw_text(cr, ox, oy, &l->fields[i], (const char*)text);
  }
  draw_code128(cr, ox, oy, l, (const char*)sqlite3_column_text(row, 5));
}

static void check_surface(cairo_surface_t* surface) {
  cairo_surface_finish(surface);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
    fail(cairo_status_to_string(cairo_surface_status(surface)));
  cairo_surface_destroy(surface);
}

#endif
