// A turn counter for requests whose answers may come out of order: each request takes a
// turn, and an answer is used only while its turn is still the newest one.
export function turnos() {
  let ultimo = 0;
  return {
    // A new turn; every earlier one is overtaken.
    tomar: () => ++ultimo,
    // Whether `turno` is still the newest.
    vigente: (turno) => turno === ultimo,
    // Overtakes every turn given so far without starting a request.
    saltar: () => { ultimo++; },
    // The newest turn given.
    actual: () => ultimo,
  };
}
