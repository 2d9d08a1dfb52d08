#pragma once
// The inverse of an affine map x' = a x + c y + tx, y' = b x + d y + ty, written once
// for the matrices of every element type (fields a, b, c, d, tx, ty). Each caller keeps
// its own special cases: axis-aligned maps, and what a zero or non-finite determinant
// means.

template <typename M>
auto AffineDeterminant(const M& m) -> decltype(m.a) {
    return m.a * m.d - m.b * m.c;
}

// The linear part of the inverse, by the determinant, which is not zero.
template <typename M>
void InvertLinearPart(const M& m, decltype(m.a) det, M* inverse) {
    inverse->a = m.d / det;
    inverse->b = -m.b / det;
    inverse->c = -m.c / det;
    inverse->d = m.a / det;
}

// The offset of the inverse, once its linear part is set: the inverse maps (tx, ty) to 0.
template <typename M>
void SetInverseOffset(const M& m, M* inverse) {
    inverse->tx = -(inverse->a * m.tx + inverse->c * m.ty);
    inverse->ty = -(inverse->b * m.tx + inverse->d * m.ty);
}
