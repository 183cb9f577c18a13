# Polygon fills against memset and 8x16 cached glyph composition in glyphs
# per second. Prints the ratios.
zel_bench(gdi_draw_bench SOURCES gdi_draw.cpp LINK zel_gdi)
