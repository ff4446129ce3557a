/* Floor of `tarvonel labels --all-customers`: every customer's label of
 * Crpt_EtiqA4.rpt, by code, on A4 sheets of 3 x 8 labels of 70 x 37 mm.
 *   labels_floor DATABASE OUTPUT.pdf */
#include "floor_label.h"

/* Millimetres to PDF points at 72 per inch, so MM(210) is about 595.3. */
#define MM(v) ((v) * 72.0 / 25.4)

/* Smaller boxes and fonts for the 70 by 37 mm label, in the same field layout as the single label. */
static struct label_layout kLabel = {
    .fields = {{0, 0, 0, 3685, 250, "DejaVu Sans", 9, 1, 0, NULL},
               {1, 0, 280, 3685, 220, "DejaVu Sans", 8, 0, 0, NULL},
               {2, 0, 500, 900, 220, "DejaVu Sans", 8, 0, 0, NULL},
               {3, 950, 500, 2735, 220, "DejaVu Sans", 8, 0, 0, NULL},
               {4, 0, 720, 3685, 220, "DejaVu Sans", 8, 0, 0, NULL},
               {5, 0, 1640, 2400, 220, "DejaVu Sans Mono", 8, 0, 1, NULL}},
    .barcode_x = 0, .barcode_y = 1000, .barcode_width = 2400, .barcode_height = 620};

int main(int argc, char** argv) {
  if (argc != 3) fail("usage: labels_floor DATABASE OUTPUT.pdf");
  keep_heap();
  load_fonts(&kLabel);
  sqlite3* db;
  if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READONLY, NULL) != SQLITE_OK) fail("open");
  char sql[256];
  /* ORDER BY Cliente places the labels in code order. */
  snprintf(sql, sizeof sql, "%s ORDER BY Cliente", kQuery);
  sqlite3_stmt* row;
  if (sqlite3_prepare_v2(db, sql, -1, &row, NULL) != SQLITE_OK) fail(sqlite3_errmsg(db));

  cairo_surface_t* surface = cairo_pdf_surface_create(argv[2], MM(210), MM(297));
  cairo_t* cr = cairo_create(surface);
  int position = 0, rc;
  while ((rc = sqlite3_step(row)) == SQLITE_ROW) {
    /* 24 labels to a sheet. A new page starts only when the 25th row arrives, so exactly 24
       customers give one page. With no rows at all, the one page stays blank. */
    if (position == 24) {
      cairo_show_page(cr);
      position = 0;
    }
    /* Position 4 gives column 4 % 3 = 1 (70 mm across) and row 4 / 3 = 1 (37.5 mm down). The
       label's own offset of 142 by 113 twips is added next. */
    const double x = MM(70.0 * (position % 3)), y = MM(0.5 + 37.0 * (position / 3));
    draw_label(cr, x + TW(142), y + TW(113), &kLabel, row);
    ++position;
  }
  /* The loop ends on SQLITE_DONE or on an error, and anything but DONE fails with SQLite's
     message. */
  if (rc != SQLITE_DONE) fail(sqlite3_errmsg(db));
  /* Emits the last sheet, full or partial. */
  cairo_show_page(cr);
  cairo_destroy(cr);
  check_surface(surface);
  sqlite3_finalize(row);
  sqlite3_close(db);
  return 0;
}
