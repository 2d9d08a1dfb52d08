/*
 * Gives names to the two numbers that ThrowError takes: the error class to raise and the number of
 * the problem. The same error class serves many numbers, and each throwing place picks the pair
 * itself. The values are fixed one by one, so adding an entry does not shift the others.
 */
#pragma once

namespace qvx {

// Class numbers of the built-in library's error classes.
enum class ErrorClass : int {
    General = 4,
    System = 12,
    Evaluation = 14,
    Range = 15,
    Reference = 16,
    Type = 19,
    Uri = 20,
    Verification = 21,
    Argument = 23,
};

// Numbers the machine throws (the host adds its own from 2000 on).
enum VmErrorNumber : int {
    kErrOutOfMemory = 1000,
    kErrNoBody = 1001,
    kErrPrecisionRange = 1002,
    kErrRadixRange = 1003,
    kErrNotAFunction = 1006,
    kErrNotAConstructor = 1007,
    kErrAmbiguousName = 1008,
    kErrNullAccess = 1009,
    kErrUndefinedAccess = 1010,
    kErrInvalidOpcode = 1011,
    kErrUnknownType = 1014,
    kErrScopeOverflow = 1017,
    kErrVoidNotAllowed = 1022,
    kErrMethodIndexRange = 1027,
    kErrPoolIndex = 1032,
    kErrBadKind = 1033,
    kErrCoerce = 1034,
    kErrAssignToMethod = 1037,
    kErrBadVersion = 1042,
    kErrZeroCodeLength = 1043,
    kErrBadTraitKind = 1045,
    kErrNoSuchMethod = 1046,
    kErrNoScripts = 1047,
    // Also thrown when a class lacks a method or accessor that one of its interfaces asks for.
    kErrIllegalOverride = 1053,
    kErrNotDynamic = 1056,
    kErrInterfaceSlots = 1057,
    kErrClassNotRead = 1059,
    kErrClassIndexRange = 1060,
    kErrUndefinedName = 1065,
    kErrNativeBody = 1067,
    kErrIncompatibleTypes = 1068,
    kErrPropertyNotFound = 1069,
    kErrInitializerOwned = 1071,
    // Covers writes to constants and to accessors that have no setter.
    kErrReadOnly = 1074,
    kErrWriteOnly = 1077,
    kErrNativeWithoutTables = 1079,
    kErrNotANamespace = 1080,
    kErrValueTypeMismatch = 1102,
    kErrBadBase = 1103,
    // VmClass and VmFunction throw this for a type that is not dynamic.
    kErrMalformed = 1107,
    kErrInterfaceBase = 1110,
    kErrNotAnInterface = 1111,
    kErrSecondBody = 1121,
    kErrInterfaceBody = 1122,
    kErrScriptTimeout = 1502,
    kErrScriptTimeoutFinal = 1503,
};

}  // namespace qvx
