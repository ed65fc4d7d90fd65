#include "model/ddnumber.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using doubledouble::Dd;

// Digits beyond these count only as "something more": a centre needs 32, and a double-double
// whose lo is as small as 1e-63 of hi still reads back from this many.
constexpr int ExactDigits = 80;
// Values outside this decimal range keep lo = 0: no centre comes near, and both parts stay
// normal doubles within it.
constexpr int LargestExponent = 280;

// A non-negative integer in 32-bit limbs, least significant first, without leading zero limbs.
using Big = std::vector<uint32_t>;

void Trim(Big* a) {
  while (!a->empty() && a->back() == 0) a->pop_back();
}

// a = a·m + add
void MulAdd(Big* a, uint32_t m, uint32_t add) {
  uint64_t carry = add;
  for (uint32_t& limb : *a) {
    const uint64_t t = uint64_t(limb) * m + carry;
    limb = uint32_t(t);
    carry = t >> 32;
  }
  if (carry != 0) a->push_back(uint32_t(carry));
}

// a = floor(a / d); returns the remainder.
uint32_t DivSmall(Big* a, uint32_t d) {
  uint64_t rem = 0;
  for (size_t i = a->size(); i-- > 0;) {
    const uint64_t cur = (rem << 32) | (*a)[i];
    (*a)[i] = uint32_t(cur / d);
    rem = cur % d;
  }
  Trim(a);
  return uint32_t(rem);
}

int BitLength(const Big& a) {
  if (a.empty()) return 0;
  int top = 0;
  for (uint32_t v = a.back(); v != 0; v >>= 1) ++top;
  return 32 * int(a.size() - 1) + top;
}

Big ShiftLeft(const Big& a, int n) {
  if (a.empty()) return a;
  Big r(size_t(n / 32), 0);
  const int bits = n % 32;
  uint32_t carry = 0;
  for (uint32_t limb : a) {
    r.push_back(bits == 0 ? limb : (limb << bits) | carry);
    carry = bits == 0 ? 0 : limb >> (32 - bits);
  }
  if (carry != 0) r.push_back(carry);
  return r;
}

Big ShiftRight(const Big& a, int n) {
  const size_t skip = size_t(n / 32);
  const int bits = n % 32;
  Big r;
  for (size_t i = skip; i < a.size(); ++i) {
    uint64_t v = a[i] >> bits;
    if (bits != 0 && i + 1 < a.size()) v |= uint64_t(a[i + 1]) << (32 - bits);
    r.push_back(uint32_t(v));
  }
  Trim(&r);
  return r;
}

// The bits of a below bit n.
Big LowBits(const Big& a, int n) {
  Big r(a.begin(), a.begin() + std::min(a.size(), size_t((n + 31) / 32)));
  if (n % 32 != 0 && r.size() == size_t((n + 31) / 32)) r.back() &= (uint32_t(1) << (n % 32)) - 1;
  Trim(&r);
  return r;
}

Big PowerOfTwo(int n) {
  Big r(size_t(n / 32) + 1, 0);
  r.back() = uint32_t(1) << (n % 32);
  return r;
}

int Compare(const Big& a, const Big& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (size_t i = a.size(); i-- > 0;)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

// a - b for a >= b.
Big Sub(const Big& a, const Big& b) {
  Big r = a;
  int64_t borrow = 0;
  for (size_t i = 0; i < r.size(); ++i) {
    int64_t v = int64_t(r[i]) - borrow - (i < b.size() ? int64_t(b[i]) : 0);
    borrow = v < 0 ? 1 : 0;
    if (v < 0) v += int64_t(1) << 32;
    r[i] = uint32_t(v);
  }
  Trim(&r);
  return r;
}

Big Add(const Big& a, const Big& b) {
  Big r = a.size() >= b.size() ? a : b;
  const Big& s = a.size() >= b.size() ? b : a;
  uint64_t carry = 0;
  for (size_t i = 0; i < r.size(); ++i) {
    const uint64_t v = uint64_t(r[i]) + (i < s.size() ? s[i] : 0) + carry;
    r[i] = uint32_t(v);
    carry = v >> 32;
  }
  if (carry != 0) r.push_back(uint32_t(carry));
  return r;
}

uint64_t ToU64(const Big& a) {
  uint64_t v = 0;
  for (size_t i = a.size(); i-- > 0;) v = (v << 32) | a[i];
  return v;
}

Big FromU64(uint64_t v) {
  Big r{uint32_t(v), uint32_t(v >> 32)};
  Trim(&r);
  return r;
}

// A non-negative real (Q + f)·2^E with 0 <= f < 1; Sticky says f > 0.
struct Real {
  Big Q;
  bool Sticky = false;
  int E = 0;
};

// The double nearest to x (ties to even) and the signed rest x - that double, exactly as far
// as x is known (a rest's own fraction is again only a Sticky).
double RoundToDouble(const Real& x, Real* rest, bool* restNegative) {
  const int nb = BitLength(x.Q);
  *restNegative = false;
  if (nb <= 53) {
    *rest = {Big(), x.Sticky, x.E};
    return std::ldexp(double(ToU64(x.Q)), x.E);
  }
  const int shift = nb - 53;
  const uint64_t top = ToU64(ShiftRight(x.Q, shift));
  const Big low = LowBits(x.Q, shift);
  const int half = Compare(low, PowerOfTwo(shift - 1));
  const bool up = half > 0 || (half == 0 && (x.Sticky || (top & 1) != 0));
  if (!up) {
    *rest = {low, x.Sticky, x.E};
    return std::ldexp(double(top), x.E + shift);
  }
  // Rounded up: the rest is -(2^shift - low - f) = -((2^shift - low - 1) + (1 - f)).
  Big magnitude = Sub(PowerOfTwo(shift), low);
  if (x.Sticky) magnitude = Sub(magnitude, FromU64(1));
  *rest = {magnitude, x.Sticky, x.E};
  *restNegative = true;
  return std::ldexp(double(top + 1), x.E + shift);
}

// Parsed number text: ±Digits·10^Exponent, Digits without leading zeros.
struct Decimal {
  bool Negative = false;
  std::string Digits;
  long Exponent = 0;
};

bool ParseDecimal(const std::string& text, Decimal* d) {
  size_t at = 0;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) d->Negative = text[at++] == '-';
  std::string digits;
  long pointShift = 0;
  bool point = false, any = false;
  for (; at < text.size(); ++at) {
    const char ch = text[at];
    if (ch == '.' && !point) {
      point = true;
    } else if (ch >= '0' && ch <= '9') {
      any = true;
      if (digits.empty() && ch == '0') {
        if (point) --pointShift;
        continue;
      }
      digits += ch;
      if (point) --pointShift;
    } else {
      break;
    }
  }
  if (!any) return false;
  long exponent = 0;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    if (at == text.size()) return false;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
      if (exponent < 100000000) exponent = exponent * 10 + (text[at] - '0');
    if (negative) exponent = -exponent;
  }
  if (at != text.size()) return false;
  d->Digits = digits;
  d->Exponent = exponent + pointShift;
  return true;
}

// digits (d0 d1 ...) with d0 standing for 10^first, as printf's %g writes that many digits but
// keeping trailing zeros: they count when the text is read.
std::string Written(const std::string& digits, long first) {
  const long n = long(digits.size());
  if (first < -4 || first >= n) {
    char exponent[32];
    std::snprintf(exponent, sizeof exponent, "e%c%02ld", first < 0 ? '-' : '+', std::labs(first));
    return digits.substr(0, 1) + (n > 1 ? "." + digits.substr(1) : "") + exponent;
  }
  if (first < 0) return "0." + std::string(size_t(-first - 1), '0') + digits;
  const std::string whole = digits.substr(0, size_t(first + 1));
  return size_t(first + 1) < digits.size() ? whole + "." + digits.substr(size_t(first + 1)) : whole;
}

// The exact decimal expansion of value (finite): its digits without leading zeros, the power of
// ten of the first one and the sign.
void ExpandDecimal(Dd value, std::string* all, long* lead, bool* negative) {
  *negative = value.hi < 0;
  const double hiAbs = std::fabs(value.hi);
  const double loSigned = *negative ? -value.lo : value.lo;
  // hi and lo as whole 53-bit numbers times powers of two, over the smaller power.
  int eh = 0, el = 0;
  const uint64_t mh = uint64_t(std::ldexp(std::frexp(hiAbs, &eh), 53));
  const uint64_t ml = uint64_t(std::ldexp(std::frexp(std::fabs(loSigned), &el), 53));
  eh -= 53;
  el -= 53;
  const int e = std::min(eh, el);
  const Big a = ShiftLeft(FromU64(mh), eh - e), b = ShiftLeft(FromU64(ml), el - e);
  Big m = loSigned < 0 ? Sub(a, b) : Add(a, b);
  long exponent10 = 0;
  if (e >= 0) {
    m = ShiftLeft(m, e);
  } else {
    // M·2^e = M·5^-e·10^e
    for (int i = 0; i < -e; ++i) MulAdd(&m, 5, 0);
    exponent10 = e;
  }
  // The decimal digits of m, lowest chunk of nine first, then without leading zeros.
  std::vector<uint32_t> chunks;
  while (!m.empty()) chunks.push_back(DivSmall(&m, 1000000000));
  all->clear();
  for (size_t i = chunks.size(); i-- > 0;) {
    char nine[10];
    std::snprintf(nine, sizeof nine, "%09u", unsigned(chunks[i]));
    *all += nine;
  }
  all->erase(0, all->find_first_not_of('0'));
  // value = all·10^exponent10; the first digit stands for 10^lead.
  *lead = long(all->size()) - 1 + exponent10;
}

// all rounded to n digits (half up), with the power of ten of its first digit.
std::string RoundDigits(const std::string& all, int n, long* first) {
  std::string digits = all.substr(0, size_t(n));
  if (all.size() > size_t(n) && all[size_t(n)] >= '5') {
    int i = n - 1;
    for (; i >= 0 && digits[size_t(i)] == '9'; --i) digits[size_t(i)] = '0';
    if (i >= 0) {
      ++digits[size_t(i)];
    } else {
      digits.insert(digits.begin(), '1');
      digits.pop_back();
      ++*first;
    }
  }
  digits.resize(size_t(n), '0');
  return digits;
}

}  // namespace

int SignificantDigits(const std::string& text) {
  int count = 0;
  bool started = false;
  for (const char ch : text) {
    if (ch == 'e' || ch == 'E') break;
    if (ch < '0' || ch > '9') continue;
    started = started || ch != '0';
    if (started) ++count;
  }
  return count;
}

bool ReadDoubleDouble(const std::string& text, Dd* value) {
  Decimal d;
  if (!ParseDecimal(text, &d)) return false;
  const double sign = d.Negative ? -1.0 : 1.0;
  if (d.Digits.empty()) {
    *value = {sign * 0.0, 0.0};
    return true;
  }
  const long lead = long(d.Digits.size()) - 1 + d.Exponent;
  if (lead > LargestExponent || lead < -LargestExponent) {
    const double plain = std::strtod(text.c_str(), nullptr);
    if (!std::isfinite(plain)) return false;
    *value = {plain, 0.0};
    return true;
  }
  // The digits beyond ExactDigits become one more digit 1 when any is not 0: the value stays
  // strictly between the same neighbours of the kept digits.
  std::string digits = d.Digits;
  long exponent = d.Exponent;
  if (digits.size() > size_t(ExactDigits)) {
    const bool more = digits.find_first_not_of('0', ExactDigits) != std::string::npos;
    exponent += long(digits.size()) - ExactDigits;
    digits.resize(ExactDigits);
    if (more) {
      digits += '1';
      --exponent;
    }
  }
  Real x;
  for (const char ch : digits) MulAdd(&x.Q, 10, uint32_t(ch - '0'));
  if (exponent >= 0) {
    for (long i = 0; i < exponent; ++i) MulAdd(&x.Q, 10, 0);
  } else {
    // floor(N·2^s / 10^k) with at least 400 bits: both parts of the double-double (lo down to
    // 2^-340 of hi) and their rounding are decided by the bits kept and the remainder's flag.
    const long k = -exponent;
    const int s = std::max(0, int(400 + (k * 3322) / 1000 + 2 - BitLength(x.Q)));
    x.Q = ShiftLeft(x.Q, s);
    x.E = -s;
    for (long left = k; left > 0; left -= 9) {
      uint32_t divisor = 1;
      for (long i = 0; i < std::min(left, 9L); ++i) divisor *= 10;
      if (DivSmall(&x.Q, divisor) != 0) x.Sticky = true;
    }
  }
  Real rest, ignored;
  bool restNegative = false, ignoredNegative = false;
  const double hi = RoundToDouble(x, &rest, &restNegative);
  const double lo = RoundToDouble(rest, &ignored, &ignoredNegative);
  if (!std::isfinite(hi)) return false;
  *value = {sign * hi, sign * (restNegative ? -lo : lo)};
  return true;
}

std::string ExactDoubleDouble(Dd value) {
  std::string all;
  long lead = 0;
  bool negative = false;
  ExpandDecimal(value, &all, &lead, &negative);
  std::string best;
  for (int n = 18; n <= ExactDigits; ++n) {
    long first = lead;
    const std::string digits = RoundDigits(all, n, &first);
    best = (negative ? "-" : "") + Written(digits, first);
    Dd back;
    if (ReadDoubleDouble(best, &back) && back.hi == value.hi && back.lo == value.lo) break;
  }
  return best;
}

std::string RoundedDoubleDouble(Dd value, int significant) {
  if (value.lo == 0 || !std::isfinite(value.hi)) {
    char text[40];
    std::snprintf(text, sizeof text, "%.*g", std::clamp(significant, 1, 17), value.hi);
    return text;
  }
  std::string all;
  long lead = 0;
  bool negative = false;
  ExpandDecimal(value, &all, &lead, &negative);
  std::string digits = RoundDigits(all, std::clamp(significant, 1, ExactDigits), &lead);
  digits.erase(std::max(size_t(1), digits.find_last_not_of('0') + 1));
  return (negative ? "-" : "") + Written(digits, lead);
}
