/* Floor of `tarvonel label --customer CODE`: one customer's label of
 * Crpt_Etiq.rpt (100 x 50 mm) from the company's SQLite database to a PDF.
 *   label_floor DATABASE CODE OUTPUT.pdf */
#include "floor_label.h"

/* Each field is: query column, x, y, width, height in twips, then family, point size, bold,
   centred, and the font slot that load_fonts fills. The barcode box of 3400 by 850 twips is 170 by
   42.5 points. */
static struct label_layout kLabel = {
    .fields = {{0, 0, 0, 5329, 330, "DejaVu Sans", 12, 1, 0, NULL},
               {1, 0, 400, 5329, 280, "DejaVu Sans", 10, 0, 0, NULL},
               {2, 0, 690, 1300, 280, "DejaVu Sans", 10, 0, 0, NULL},
               {3, 1350, 690, 3979, 280, "DejaVu Sans", 10, 0, 0, NULL},
               {4, 0, 980, 5329, 280, "DejaVu Sans", 10, 0, 0, NULL},
               {5, 0, 2280, 3400, 260, "DejaVu Sans Mono", 9, 0, 1, NULL}},
    .barcode_x = 0, .barcode_y = 1400, .barcode_width = 3400, .barcode_height = 850};

/* Takes the database, the customer code and the output path. */
int main(int argc, char** argv) {
  if (argc != 4) fail("usage: label_floor DATABASE CODE OUTPUT.pdf");
  keep_heap();
  load_fonts(&kLabel);
  sqlite3* db;
  if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READONLY, NULL) != SQLITE_OK) fail("open");
  char sql[256];
  /* The code is bound as ?1 rather than pasted into the SQL. SQLITE_STATIC keeps the pointer to
     argv[2], which lives until main returns, after finalize. */
  snprintf(sql, sizeof sql, "%s WHERE Cliente = ?1", kQuery);
  sqlite3_stmt* row;
  if (sqlite3_prepare_v2(db, sql, -1, &row, NULL) != SQLITE_OK) fail(sqlite3_errmsg(db));
  sqlite3_bind_text(row, 1, argv[2], -1, SQLITE_STATIC);
  if (sqlite3_step(row) != SQLITE_ROW) fail("no such customer");

  /* 5669 by 2835 twips is 283.45 by 141.75 points, a 100 by 50 mm page. The label is drawn 170
     twips in and 113 twips down. */
  cairo_surface_t* surface = cairo_pdf_surface_create(argv[3], TW(5669), TW(2835));
  cairo_t* cr = cairo_create(surface);
  draw_label(cr, TW(170), TW(113), &kLabel, row);
  cairo_show_page(cr);
  cairo_destroy(cr);
  check_surface(surface);
  sqlite3_finalize(row);
  sqlite3_close(db);
  return 0;
}
