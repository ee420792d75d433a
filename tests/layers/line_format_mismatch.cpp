// Compiled only by the line format tests, once for each case (LINE_CASE_...): "matching"
// writes every kind of line with its own conversion and compiles; every other case writes
// one line whose conversion does not read its value, and must not compile.
#include "report/NameTable.h"
#include "report/VantoraView.h"

void WriteLines(VantoraView& view)
{
#if defined(LINE_CASE_matching)
	view.PrintLine("%f\n", 1.0f);
	view.PrintLine("%Ld\n", 1LL);
	view.PrintLine("%lu %%\n", 1UL);
	view.PrintLine("%ld\n", 1L);
	view.PrintLine("%hx\n", static_cast<unsigned short>(1));
	view.PrintLine("%hd\n", static_cast<short>(1));
	view.PrintLine("%s\n", "text");
	view.PrintLine("[begin]\n");
	constexpr NamedValue<int32> names[] = {{1, "one\n"}};
	view.PrintLine(NameOf(names, 1));
#elif defined(LINE_CASE_signed_read_as_unsigned)
	view.PrintLine("%lu\n", 1L);
#elif defined(LINE_CASE_long_read_as_int)
	view.PrintLine("%d\n", 1L);
#elif defined(LINE_CASE_int64_read_as_long)
	view.PrintLine("%ld\n", 1LL);
#elif defined(LINE_CASE_float_read_as_integer)
	view.PrintLine("%ld\n", 1.0f);
#elif defined(LINE_CASE_text_read_as_number)
	view.PrintLine("%d\n", "text");
#elif defined(LINE_CASE_conversion_without_value)
	view.PrintLine("%s\n");
#elif defined(LINE_CASE_two_conversions_one_value)
	view.PrintLine("%ld of %ld\n", 1L);
#elif defined(LINE_CASE_width_from_an_argument)
	view.PrintLine("%*ld\n", 1L);
#elif defined(LINE_CASE_name_with_a_conversion)
	constexpr NamedValue<int32> names[] = {{1, "%s\n"}};
	view.PrintLine(NameOf(names, 1));
#else
#error "no LINE_CASE_ given"
#endif
}
