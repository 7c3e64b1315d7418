// Boost.URL is used header-only: its compiled part is built here, once for the whole program.
#include <boost/url/src.hpp>
