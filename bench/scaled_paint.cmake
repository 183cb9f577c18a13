# The screen window's scaled paint (fit 1920 x 1080 into 1280 x 720) beside
# its unscaled paint of the same window. Prints milliseconds per frame.
zel_bench(scaled_paint_bench SOURCES scaled_paint.cpp LINK zel_screen_window)
