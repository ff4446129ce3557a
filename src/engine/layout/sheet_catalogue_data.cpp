// The built-in label stock: vendors' parts as their boxes name them, with
// the geometry the vendors publish (A4 in millimetres, Letter in inches).
// One line a sheet: vendor | parts sold with that sheet | paper | columns rows
// | label width height | left and top margin | horizontal and vertical pitch |
// corner radius | R rectangle, O round | description.
#include "engine/layout/sheet_catalogue_data.h"

namespace tarvonel::engine {

const char* const kBuiltInSheets = R"(
Avery|L7159 J8159 L7559|A4|3 8|63.5 33.9|7.21 12.9|66.04 33.9|2|R|etiquetas de endereço, 24 por folha
Avery|L7160 J8160 L7560|A4|3 7|63.5 38.1|7.21 15.15|66.04 38.1|2|R|etiquetas de endereço, 21 por folha
Avery|L7161 J8161 L7561|A4|3 6|63.5 46.6|7.21 8.7|66.04 46.6|2|R|etiquetas de endereço, 18 por folha
Avery|L7162 J8162 L7562|A4|2 8|99.1 33.9|4.65 12.9|101.6 33.9|2|R|etiquetas de endereço, 16 por folha
Avery|L7163 J8163 L7563 L7263|A4|2 7|99.1 38.1|4.65 15.15|101.6 38.1|2|R|etiquetas de endereço, 14 por folha
Avery|L7164|A4|3 4|63.5 72|7.21 4.5|66.04 72|2|R|etiquetas, 12 por folha
Avery|L7165 J8165 L7565|A4|2 4|99.1 67.7|4.65 13.1|101.6 67.7|2|R|etiquetas de encomendas, 8 por folha
Avery|L7166 J8166 L7566|A4|2 3|99.1 93.1|4.65 8.85|101.6 93.1|2|R|etiquetas de encomendas, 6 por folha
Avery|L7167 J8167 L7567|A4|1 1|199.6 289.1|5.2 3.95|199.6 289.1|2|R|etiqueta de folha inteira
Avery|L7168 J8168 L7568|A4|1 2|199.6 143.5|5.2 5|199.6 143.5|2|R|etiquetas de encomendas, 2 por folha
Avery|L7169 J8169|A4|2 2|99.1 139|4.65 9.5|101.6 139|2|R|etiquetas de encomendas, 4 por folha
Avery|L7173 J8173|A4|2 5|99.1 57|4.65 6|101.6 57|2|R|etiquetas de envio, 10 por folha
Avery|L7171|A4|1 4|200 60|5 28.5|200 60|2|R|etiquetas para arquivos de arco, 4 por folha
Avery|L7651 J8651 L7551|A4|5 13|38.1 21.2|4.67 10.7|40.64 21.2|1.5|R|mini-etiquetas, 65 por folha
Avery|L7654 J8654|A4|4 10|45.7 25.4|9.75 21.5|48.26 25.4|1.5|R|mini-etiquetas, 40 por folha
Zweckform|3474|A4|3 8|70 37|0 0.5|70 37|0|R|etiquetas universais, 24 por folha
Zweckform|3475|A4|3 8|70 36|0 4.5|70 36|0|R|etiquetas universais, 24 por folha
Zweckform|3490|A4|3 8|70 36|0 4.5|70 36|0|R|etiquetas universais, 24 por folha
Zweckform|3422|A4|3 8|70 35|0 8.5|70 35|0|R|etiquetas universais, 24 por folha
Zweckform|3481|A4|3 7|70 41|0 5|70 41|0|R|etiquetas universais, 21 por folha
Zweckform|3652|A4|3 7|70 42.3|0 0.45|70 42.3|0|R|etiquetas universais, 21 por folha
Zweckform|3489|A4|3 10|70 29.7|0 0|70 29.7|0|R|etiquetas universais, 30 por folha
Zweckform|3484|A4|2 8|105 37|0 0.5|105 37|0|R|etiquetas universais, 16 por folha
Zweckform|3653|A4|2 7|105 42.3|0 0.45|105 42.3|0|R|etiquetas universais, 14 por folha
Zweckform|3424|A4|2 6|105 48|0 4.5|105 48|0|R|etiquetas universais, 12 por folha
Zweckform|3425|A4|2 5|105 57|0 6|105 57|0|R|etiquetas universais, 10 por folha
Zweckform|3426|A4|2 4|105 70|0 8.5|105 70|0|R|etiquetas universais, 8 por folha
Zweckform|3427|A4|2 4|105 74|0 0.5|105 74|0|R|etiquetas universais, 8 por folha
Zweckform|3483|A4|2 2|105 148|0 0.5|105 148|0|R|etiquetas universais, 4 por folha
Zweckform|3655|A4|1 2|210 148|0 0.5|210 148|0|R|etiquetas universais, 2 por folha
Zweckform|3478|A4|1 1|210 297|0 0|210 297|0|R|etiqueta de folha inteira
Zweckform|3657|A4|4 10|48.5 25.4|8 21.5|48.5 25.4|0|R|etiquetas universais, 40 por folha
Zweckform|3666|A4|5 13|38 21.2|10 10.7|38 21.2|0|R|etiquetas universais, 65 por folha
Zweckform|3668|A4|3 5|70 50.8|0 21.5|70 50.8|0|R|etiquetas universais, 15 por folha
Zweckform|3659|A4|2 6|97 42.3|8 21.6|97 42.3|0|R|etiquetas universais, 12 por folha
Zweckform|3658|A4|3 8|64.6 33.8|8.1 13.3|64.6 33.8|0|R|etiquetas universais, 24 por folha
Zweckform|3667|A4|4 16|48.5 16.9|8 13.3|48.5 16.9|0|R|etiquetas universais, 64 por folha
Zweckform|L7160|A4|3 7|63.5 38.1|7.21 15.15|66.04 38.1|2|R|etiquetas de endereço, 21 por folha
Zweckform|L7163|A4|2 7|99.1 38.1|4.65 15.15|101.6 38.1|2|R|etiquetas de endereço, 14 por folha
Apli|1270|A4|1 1|210 297|0 0|210 297|0|R|etiqueta de folha inteira
Apli|1271|A4|2 8|105 37|0 0.5|105 37|0|R|etiquetas, 16 por folha
Apli|1272|A4|2 8|105 35|0 8.5|105 35|0|R|etiquetas, 16 por folha
Apli|1273|A4|3 8|70 37|0 0.5|70 37|0|R|etiquetas, 24 por folha
Apli|1274|A4|3 8|70 35|0 8.5|70 35|0|R|etiquetas, 24 por folha
Apli|1275|A4|2 4|105 74|0 0.5|105 74|0|R|etiquetas, 8 por folha
Apli|1276|A4|2 2|105 148|0 0.5|105 148|0|R|etiquetas, 4 por folha
Apli|1277|A4|1 2|210 148|0 0.5|210 148|0|R|etiquetas, 2 por folha
Apli|1278|A4|2 7|105 42.4|0 0.1|105 42.4|0|R|etiquetas, 14 por folha
Apli|1279|A4|2 5|105 57|0 6|105 57|0|R|etiquetas, 10 por folha
Apli|1280|A4|2 6|105 48|0 4.5|105 48|0|R|etiquetas, 12 por folha
Apli|1281|A4|2 10|105 29|0 3.5|105 29|0|R|etiquetas, 20 por folha
Apli|1282|A4|3 11|70 25.4|0 8.8|70 25.4|0|R|etiquetas, 33 por folha
Apli|1283|A4|3 9|70 30|0 13.5|70 30|0|R|etiquetas, 27 por folha
Apli|1284|A4|4 10|52.5 29.7|0 0|52.5 29.7|0|R|etiquetas, 40 por folha
Apli|1285|A4|3 7|70 42.4|0 0.1|70 42.4|0|R|etiquetas, 21 por folha
Apli|1286|A4|4 11|48.5 25.4|8 8.8|48.5 25.4|0|R|etiquetas, 44 por folha
Apli|1287|A4|4 14|52.5 21.2|0 0.1|52.5 21.2|0|R|etiquetas, 56 por folha
Apli|1288|A4|4 16|48.5 16.9|8 13.3|48.5 16.9|0|R|etiquetas, 64 por folha
Apli|1289|A4|5 13|38 21.2|10 10.7|38 21.2|0|R|etiquetas, 65 por folha
Apli|1290|A4|3 5|70 50.8|0 21.5|70 50.8|0|R|etiquetas, 15 por folha
Apli|1291|A4|2 3|105 99|0 0|105 99|0|R|etiquetas, 6 por folha
Apli|1292|A4|3 11|64 24.3|9 14.85|66 24.3|2|R|etiquetas de cantos redondos, 33 por folha
Apli|1293|A4|3 7|63.5 38.1|7.21 15.15|66.04 38.1|2|R|etiquetas de cantos redondos, 21 por folha
Apli|1294|A4|2 7|99.1 38.1|4.65 15.15|101.6 38.1|2|R|etiquetas de cantos redondos, 14 por folha
Apli|1295|A4|2 4|99.1 67.7|4.65 13.1|101.6 67.7|2|R|etiquetas de cantos redondos, 8 por folha
Apli|1296|A4|2 8|99.1 33.9|4.65 12.9|101.6 33.9|2|R|etiquetas de cantos redondos, 16 por folha
Tico|LP4W-21297|A4|1 1|210 297|0 0|210 297|0|R|etiqueta de folha inteira
Tico|LP4W-210148|A4|1 2|210 148|0 0.5|210 148|0|R|etiquetas, 2 por folha
Tico|LP4W-105148|A4|2 2|105 148|0 0.5|105 148|0|R|etiquetas, 4 por folha
Tico|LP4W-10574|A4|2 4|105 74|0 0.5|105 74|0|R|etiquetas, 8 por folha
Tico|LP4W-10557|A4|2 5|105 57|0 6|105 57|0|R|etiquetas, 10 por folha
Tico|LP4W-10548|A4|2 6|105 48|0 4.5|105 48|0|R|etiquetas, 12 por folha
Tico|LP4W-10542|A4|2 7|105 42.4|0 0.1|105 42.4|0|R|etiquetas, 14 por folha
Tico|LP4W-10537|A4|2 8|105 37|0 0.5|105 37|0|R|etiquetas, 16 por folha
Tico|LP4W-10535|A4|2 8|105 35|0 8.5|105 35|0|R|etiquetas, 16 por folha
Tico|LP4W-10529|A4|2 10|105 29|0 3.5|105 29|0|R|etiquetas, 20 por folha
Tico|LP4W-7042|A4|3 7|70 42.4|0 0.1|70 42.4|0|R|etiquetas, 21 por folha
Tico|LP4W-7037|A4|3 8|70 37|0 0.5|70 37|0|R|etiquetas, 24 por folha
Tico|LP4W-7036|A4|3 8|70 36|0 4.5|70 36|0|R|etiquetas, 24 por folha
Tico|LP4W-7035|A4|3 8|70 35|0 8.5|70 35|0|R|etiquetas, 24 por folha
Tico|LP4W-7030|A4|3 9|70 30|0 13.5|70 30|0|R|etiquetas, 27 por folha
Tico|LP4W-7025|A4|3 11|70 25.4|0 8.8|70 25.4|0|R|etiquetas, 33 por folha
Tico|LP4W-5229|A4|4 10|52.5 29.7|0 0|52.5 29.7|0|R|etiquetas, 40 por folha
Tico|LP4W-4825|A4|4 11|48.5 25.4|8 8.8|48.5 25.4|0|R|etiquetas, 44 por folha
Tico|LP4W-3821|A4|5 13|38 21.2|10 10.7|38 21.2|0|R|etiquetas, 65 por folha
Avery|L7670|A4|3 4|63.5 63.5|7.25 15.15|66.04 67.4|0|O|etiquetas redondas de 63,5 mm, 12 por folha
Avery|L3415|A4|4 6|40 40|15 13.5|46 46|0|O|etiquetas redondas de 40 mm, 24 por folha
Herma|4677|A4|3 7|63.5 38.1|7.21 15.15|66.04 38.1|2|R|etiquetas de endereço SuperPrint, 21 por folha
Avery|5160 5260 5520 5660 5810 5960 5970 5971 5972 5979 5980 8160 8250 8460 8660 8810 8860 15160 18160 18260 18660 45160 48160 48260 48360 48460 48860 48960|Letter|3 10|2.625 1|0.1875 0.5|2.75 1|0.0625|R|address labels, 30 per sheet
Avery|5161 5261 5961 8161 8461|Letter|2 10|4 1|0.15625 0.5|4.1875 1|0.0625|R|address labels, 20 per sheet
Avery|5162 5262 5962 8162 8252 8462 15162 18162 18662|Letter|2 7|4 1.33333|0.15625 0.83333|4.1875 1.33333|0.0625|R|address labels, 14 per sheet
Avery|5163 5263 5523 5963 8163 8253 8463 8663 15163 18163 18663|Letter|2 5|4 2|0.15625 0.5|4.1875 2|0.0625|R|shipping labels, 10 per sheet
Avery|5164 5264 5524 8164 8254 8464|Letter|2 3|4 3.33333|0.15625 0.5|4.1875 3.33333|0.0625|R|shipping labels, 6 per sheet
Avery|5165 8165 8255 8465|Letter|1 1|8.5 11|0 0|8.5 11|0|R|full-sheet label
Avery|5167 5267 5667 8167 8667 15267 18167 18667|Letter|4 20|1.75 0.5|0.3 0.5|2.05 0.5|0.0625|R|return address labels, 80 per sheet
Avery|5168|Letter|2 2|3.5 5|0.5 0.5|4 5|0.0625|R|shipping labels, 4 per sheet
Avery|5126 5526 8126|Letter|1 2|8.5 5.5|0 0|8.5 5.5|0|R|shipping labels, 2 per sheet
)";

}  // namespace tarvonel::engine
