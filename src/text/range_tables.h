// The search of the generated tables of characters (invisible_ranges.h,
// wide_ranges.h): ascending ranges, apart.
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>

// Whether a table of ranges holds key: the first range that does not end
// before it starts at or before it.
template <typename Range, std::size_t size, typename Key>
bool ranges_hold(const Range (&ranges)[size], Key key)
{
    if (key < ranges[0].first) return false;  // all of ASCII, at once
    const Range* end = std::end(ranges);
    const Range* range = std::lower_bound(std::begin(ranges), end, key, [](const Range& r, Key k) { return r.last < k; });
    return range != end && range->first <= key;
}
