#include "Aplicacao.h"
#include "EncerramentoPorSinal.h"
#include "Programa.h"

int main(int argc, char** argv)
{
    BloquearSinaisEncerramento(); // before any thread: every later one inherits the block
    // The dashboard's browser control shares the application's GL contexts.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // what a slot lets out is shown and logged, never the end of the process
    TAplicacao app(argc, argv);
    const int codigo = ExecutarPrograma(app);
    EncerrarProcesso(codigo);
    return codigo;
}
